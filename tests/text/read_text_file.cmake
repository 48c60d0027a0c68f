tvx_gtest(read_text_file_test SOURCES read_text_file_test.cpp LIBS tvx_text)
