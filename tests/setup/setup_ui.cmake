# The terms dialog and the setup window (offscreen), with the modal seams.
tvx_qttest(setup_terms_dialog_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/terms_dialog_test.cpp
    LIBS tvx_setup_ui)
add_dependencies(setup_terms_dialog_test tvxtest_tlt_full tvxtest_tlt_bare)
target_compile_definitions(setup_terms_dialog_test PRIVATE
    TVXTEST_TLT_FULL="$<TARGET_FILE_DIR:tvxtest_tlt_full>")

tvx_qttest(setup_window_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_window_test.cpp
    LIBS tvx_setup_ui
    TIMEOUT 300)
add_dependencies(setup_window_test tvx_distribution)
