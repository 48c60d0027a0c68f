tvx_script_test(reader_commands_test
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/reader_commands_test.sh)
