# The reading loop of `tvxtool simulate` over 1,000,000 ticks (a script; run
# benchmarks/simulate_bench.sh BUILD_DIR [BASELINE_BUILD_DIR], or the target).
add_custom_target(simulate_bench
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/simulate_bench.sh ${PROJECT_BINARY_DIR}
    DEPENDS tvxtool
    USES_TERMINAL)
