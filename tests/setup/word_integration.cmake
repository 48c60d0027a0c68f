# The word-processor entries of the integration, with stand-in add-in
# libraries "TvxWord.so" built in folders of their own: "full" with both
# registration entries, "bare" with neither.
foreach(variant full bare)
    add_library(tvxtest_word_${variant} SHARED word_addin_standin.cpp)
    set_target_properties(tvxtest_word_${variant} PROPERTIES
        PREFIX "" OUTPUT_NAME TvxWord SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/word_${variant})
    tvx_target_defaults(tvxtest_word_${variant})
endforeach()
target_compile_definitions(tvxtest_word_bare PRIVATE TVXTEST_NO_ENTRIES)

tvx_gtest(word_integration_test
          SOURCES word_integration_test.cpp qt_printers.h
          LIBS tvx_setup_integration)
add_dependencies(word_integration_test tvxtest_word_full tvxtest_word_bare)
target_compile_definitions(word_integration_test PRIVATE
    TVXTEST_WORD_FULL="$<TARGET_FILE_DIR:tvxtest_word_full>"
    TVXTEST_WORD_BARE="$<TARGET_FILE_DIR:tvxtest_word_bare>")
