# Bookmarks: adding one to a file of 10,000 and loading that file into the
# bookmark bar, each against a baseline measured in the same run.
add_executable(bookmark_bench ${CMAKE_CURRENT_LIST_DIR}/bookmark_bench.cpp)
target_link_libraries(bookmark_bench PRIVATE tvx_controls_ui benchmark::benchmark)
tvx_target_defaults(bookmark_bench)
