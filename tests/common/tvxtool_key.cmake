tvx_script_test(tvxtool_key_test
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tvxtool_key_test.sh $<TARGET_FILE:tvxtool>)
