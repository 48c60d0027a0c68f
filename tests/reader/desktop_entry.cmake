# The reader's desktop entry.
tvx_script_test(desktop_entry_test COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/desktop_entry_test.sh)
