tvx_gtest(common_translation_catalog_test SOURCES translation_catalog_test.cpp LIBS tvx_common)
add_dependencies(common_translation_catalog_test TvxTLT)
target_compile_definitions(common_translation_catalog_test PRIVATE
    TVX_TLT_DIR="$<TARGET_FILE_DIR:TvxTLT>")
