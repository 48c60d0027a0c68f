tvx_gtest(read_text_file_test SOURCES read_text_file_test.cpp LIBS tvx_text)

# The same tests on the reader's other scanning paths (chosen at run time by
# the processor): the fast build without the wide one (where the processor
# runs it), the x86-64 baseline and the portable byte loop. Only the
# scanning sources are built again for the path; linked first, they stand in
# for the library's own, and the rest of the reader comes from tvx_text.
foreach(scan 2 1 0)
    tvx_gtest(read_text_file_scan${scan}_test
        SOURCES read_text_file_test.cpp ${PROJECT_SOURCE_DIR}/text/sentence_scan.cpp
                ${PROJECT_SOURCE_DIR}/text/phrase_search.cpp
        LIBS tvx_text)
    target_compile_definitions(read_text_file_scan${scan}_test PRIVATE TVX_READER_SCAN=${scan})
endforeach()
