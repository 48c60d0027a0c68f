# The install rule lays out the reader with its desktop entry.
tvx_script_test(desktop_entry_test
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/desktop_entry_test.sh ${PROJECT_BINARY_DIR})
