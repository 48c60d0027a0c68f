# Start-up to the first painted frame: the reader with the sample text open,
# against a bare Qt window program (the baseline), in the settings of
# startup_bench.sh.
if(TARGET tvx_reader_ui)
    add_executable(startup_bench_reader ${CMAKE_CURRENT_LIST_DIR}/startup_bench_reader.cpp)
    target_link_libraries(startup_bench_reader PRIVATE tvx_reader_ui)
    tvx_target_defaults(startup_bench_reader)
    # It loads the intake module from the distribution's program folder, as
    # the reader does from its own.
    target_compile_definitions(startup_bench_reader PRIVATE
        TVX_BENCH_PROGRAM_DIR="${TVX_PROGRAM_DIR}")
    add_dependencies(startup_bench_reader TvxIntake)
    add_executable(startup_bench_baseline ${CMAKE_CURRENT_LIST_DIR}/startup_bench_baseline.cpp)
    target_link_libraries(startup_bench_baseline PRIVATE Qt6::Widgets)
    target_include_directories(startup_bench_baseline PRIVATE ${PROJECT_SOURCE_DIR})
    tvx_target_defaults(startup_bench_baseline)
    # Run benchmarks/startup_bench.sh BUILD_DIR [RUNS] [SETTING...], or the target.
    add_custom_target(startup_bench
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/startup_bench.sh ${PROJECT_BINARY_DIR}
        DEPENDS startup_bench_reader startup_bench_baseline tvxtool
        USES_TERMINAL)
endif()
