# The reading panel: one pace step plus one fetch step without drawing
# (Google Benchmark, against the reader's ReadWord alone), and the CPU use
# of the panel widget reading in real time (panel_cpu_bench).
add_executable(panel_bench ${CMAKE_CURRENT_LIST_DIR}/panel_bench.cpp)
target_link_libraries(panel_bench PRIVATE tvx_presentation tvx_text benchmark::benchmark)
target_compile_definitions(panel_bench PRIVATE
    TVX_SAMPLE_TEXT="${PROJECT_SOURCE_DIR}/dist/texts/sample.txt")
tvx_target_defaults(panel_bench)

add_executable(panel_cpu_bench ${CMAKE_CURRENT_LIST_DIR}/panel_cpu_bench.cpp)
target_link_libraries(panel_cpu_bench PRIVATE tvx_presentation_ui tvx_text)
target_compile_definitions(panel_cpu_bench PRIVATE
    TVX_SAMPLE_TEXT="${PROJECT_SOURCE_DIR}/dist/texts/sample.txt")
tvx_target_defaults(panel_cpu_bench)
