tvx_gtest(terminal_test SOURCES terminal_test.cpp LIBS tvx_platform)
