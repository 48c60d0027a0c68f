tvx_gtest(mapped_file_test SOURCES mapped_file_test.cpp LIBS tvx_platform)
