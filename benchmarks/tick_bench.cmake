# The tick source's real rate and jitter against a plain precise QTimer.
add_executable(tick_bench ${CMAKE_CURRENT_LIST_DIR}/tick_bench.cpp)
target_link_libraries(tick_bench PRIVATE tvx_platform)
tvx_target_defaults(tick_bench)
