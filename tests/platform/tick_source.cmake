tvx_gtest(tick_source_test SOURCES tick_source_test.cpp LIBS tvx_platform)
