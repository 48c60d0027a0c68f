tvx_gtest(translation_catalog_test SOURCES translation_catalog_test.cpp LIBS tvx_common)
add_dependencies(translation_catalog_test TvxTLT)
target_compile_definitions(translation_catalog_test PRIVATE
    TVX_TLT_DIR="$<TARGET_FILE_DIR:TvxTLT>")
