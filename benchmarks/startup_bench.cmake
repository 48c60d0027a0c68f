# Start-up to the first painted frame: the reader with the sample text open,
# against a bare Qt window program (the baseline). Run startup_bench.sh.
if(TARGET tvx_reader_ui)
    add_executable(startup_bench_reader ${CMAKE_CURRENT_LIST_DIR}/startup_bench_reader.cpp)
    target_link_libraries(startup_bench_reader PRIVATE tvx_reader_ui)
    tvx_target_defaults(startup_bench_reader)
    add_executable(startup_bench_baseline ${CMAKE_CURRENT_LIST_DIR}/startup_bench_baseline.cpp)
    target_link_libraries(startup_bench_baseline PRIVATE Qt6::Widgets)
    target_include_directories(startup_bench_baseline PRIVATE ${PROJECT_SOURCE_DIR})
    tvx_target_defaults(startup_bench_baseline)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/startup_bench.sh
                   ${CMAKE_CURRENT_BINARY_DIR}/startup_bench.sh COPYONLY)
endif()
