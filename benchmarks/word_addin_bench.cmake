# The Writer add-in's hand-over of a 1 MB selection against LibreOffice saving
# it as plain text (a script; benchmarks/word_addin_bench.sh BUILD_DIR).
if(TARGET word_registration_driver)
    add_custom_target(word_addin_bench
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/word_addin_bench.sh ${PROJECT_BINARY_DIR}
        DEPENDS word_registration_driver word_reader_standin WordToTvx TvxWord tvx_distribution
        USES_TERMINAL)
endif()
