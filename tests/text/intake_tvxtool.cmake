# tvxtool's intake commands, as scripts use them.
tvx_script_test(intake_tvxtool_test
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/intake_tvxtool_test.sh $<TARGET_FILE:tvxtool>
    TIMEOUT 200)
