# Intake: UnicodeToMarkedText in memory (intake_bench), and intake_bench.sh,
# which compares the intake steps with their baselines (iconv, wc -l, soffice).
if(TARGET tvx_text)
    add_executable(intake_bench ${CMAKE_CURRENT_LIST_DIR}/intake_bench.cpp)
    target_link_libraries(intake_bench PRIVATE tvx_text benchmark::benchmark)
    tvx_target_defaults(intake_bench)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/intake_bench.sh
                   ${CMAKE_CURRENT_BINARY_DIR}/intake_bench.sh COPYONLY)
endif()
