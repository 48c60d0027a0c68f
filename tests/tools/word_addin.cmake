# The Writer add-in: its helper's hand-over and the registration library as
# libraries, and the whole add-in end to end in a real headless LibreOffice.
add_executable(word_reader_standin word_reader_standin.cpp)
tvx_target_defaults(word_reader_standin)

tvx_gtest(word_hand_over_test SOURCES word_hand_over_test.cpp
          LIBS tvx_word_hand_over Qt6::Core)
add_dependencies(word_hand_over_test WordToTvx word_reader_standin)
target_compile_definitions(word_hand_over_test PRIVATE
    TVX_WORD_TO_TVX="$<TARGET_FILE:WordToTvx>"
    TVX_WORD_READER_STANDIN="$<TARGET_FILE:word_reader_standin>")

tvx_gtest(word_registration_test SOURCES word_registration_test.cpp
          LIBS tvx_word_registration tvx_setup_integration Qt6::Core)
target_link_libraries(word_registration_test PRIVATE PkgConfig::LIBZIP)
add_dependencies(word_registration_test TvxWord tvx_word_extension)
target_compile_definitions(word_registration_test PRIVATE
    TVX_WORD_LIBRARY="$<TARGET_FILE:TvxWord>" TVX_WORD_EXTENSION="${TVX_WORD_EXTENSION}")

add_executable(word_registration_driver word_registration_driver.cpp)
target_link_libraries(word_registration_driver PRIVATE tvx_setup_integration Qt6::Core)
tvx_target_defaults(word_registration_driver)

# LibreOffice's Python bridge belongs to the system's Python.
find_program(TVX_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TVX_SYSTEM_PYTHON3)
    set(TVX_SYSTEM_PYTHON3 python3)
endif()
tvx_script_test(word_e2e_test
    COMMAND ${TVX_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/word_e2e_test.py
        --dist ${TVX_DIST_DIR} --driver $<TARGET_FILE:word_registration_driver>
        --standin $<TARGET_FILE:word_reader_standin> --tvxtool $<TARGET_FILE:tvxtool>
    TIMEOUT 180)
set_tests_properties(word_e2e_test PROPERTIES SKIP_RETURN_CODE 77)
