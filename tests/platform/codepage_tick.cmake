tvx_gtest(platform_test SOURCES codepage_tick_test.cpp LIBS tvx_platform)
