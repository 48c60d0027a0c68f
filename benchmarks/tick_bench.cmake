# The tick source's real rate and jitter against a plain precise QTimer, and
# while a reading panel reads on it.
add_executable(tick_bench ${CMAKE_CURRENT_LIST_DIR}/tick_bench.cpp)
target_link_libraries(tick_bench PRIVATE tvx_presentation tvx_text)
target_compile_definitions(tick_bench PRIVATE
    TVX_SAMPLE_TEXT="${PROJECT_SOURCE_DIR}/dist/texts/sample.txt")
tvx_target_defaults(tick_bench)
