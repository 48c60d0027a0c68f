# End-to-end checks of `tvxtool simulate`.
tvx_script_test(simulate_test COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/simulate_test.sh)
