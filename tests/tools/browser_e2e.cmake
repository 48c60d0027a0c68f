# The browser add-in end to end in headless Chromium and Firefox ESR, with the
# reader observed as it shows portions.
if(TARGET tvx_reader_ui)
    add_executable(observed_reader observed_reader.cpp)
    target_link_libraries(observed_reader PRIVATE tvx_reader_ui)
    tvx_target_defaults(observed_reader)
    tvx_with_intake_module(observed_reader)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    foreach(browser chromium firefox)
        set(speed)
        if(browser STREQUAL "chromium")
            set(speed --speed 3)
        endif()
        tvx_script_test(browser_${browser}_e2e_test
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/browser_e2e_test.py
                --browser ${browser} ${speed}
                --ietotvx $<TARGET_FILE:IEToTvx> --cmietvx $<TARGET_FILE:CMIETvx>
                --reader $<TARGET_FILE:observed_reader> --tvxtool $<TARGET_FILE:tvxtool>
                --xpi ${TVX_ADDIN_PACKAGE} --dist ${TVX_DIST_DIR}
            TIMEOUT 300)
        set_tests_properties(browser_${browser}_e2e_test PROPERTIES SKIP_RETURN_CODE 77)
    endforeach()
endif()
