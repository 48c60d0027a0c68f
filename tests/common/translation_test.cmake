tvx_gtest(translation_test SOURCES translation_test.cpp test_library_access.h
          LIBS tvx_common)
add_dependencies(translation_test tvxtest_tlt_full tvxtest_tlt_bare)
target_compile_definitions(translation_test PRIVATE
    TVXTEST_TLT_FULL="$<TARGET_FILE_DIR:tvxtest_tlt_full>"
    TVXTEST_TLT_BARE="$<TARGET_FILE_DIR:tvxtest_tlt_bare>")
