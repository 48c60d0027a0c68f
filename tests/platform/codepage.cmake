tvx_gtest(codepage_test SOURCES codepage_test.cpp LIBS tvx_platform)
