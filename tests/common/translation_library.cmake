# The test translation library, built as "TvxTLT.so" in a folder of its own:
# "full" has the three entries, "bare" only HomeTvxnew. A test that loads it
# depends on both and gets their folders as TVXTEST_TLT_FULL and TVXTEST_TLT_BARE.
foreach(variant full bare)
    add_library(tvxtest_tlt_${variant} SHARED test_translation_library.cpp)
    set_target_properties(tvxtest_tlt_${variant} PROPERTIES
        PREFIX "" OUTPUT_NAME TvxTLT SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tlt_${variant})
    tvx_target_defaults(tvxtest_tlt_${variant})
endforeach()
target_compile_definitions(tvxtest_tlt_bare PRIVATE TVXTEST_BARE)
