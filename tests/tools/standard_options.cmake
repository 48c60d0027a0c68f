# --help and --version of the programs.
tvx_script_test(standard_options_test
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/standard_options_test.sh ${PROJECT_VERSION})
