tvx_gtest(product_key_test SOURCES product_key_test.cpp test_library_access.h
          LIBS tvx_common)
add_dependencies(product_key_test tvxtest_tlt_full tvxtest_tlt_bare)
target_compile_definitions(product_key_test PRIVATE
    TVXTEST_TLT_FULL="$<TARGET_FILE_DIR:tvxtest_tlt_full>")
