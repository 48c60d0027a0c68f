# The text reader's index and search against wc -l (a script; run it with the
# build folder: benchmarks/reader_bench.sh BUILD_DIR, or the target below).
add_custom_target(reader_bench
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/reader_bench.sh ${PROJECT_BINARY_DIR}
    DEPENDS tvxtool
    USES_TERMINAL)
