tvx_qttest(translate_form_test SOURCES translate_form_test.cpp test_library_access.h
           LIBS tvx_common_ui)
add_dependencies(translate_form_test tvxtest_tlt_full)
target_compile_definitions(translate_form_test PRIVATE
    TVXTEST_TLT_FULL="$<TARGET_FILE_DIR:tvxtest_tlt_full>")
