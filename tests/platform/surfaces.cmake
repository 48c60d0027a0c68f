tvx_gtest(surfaces_test SOURCES surfaces_test.cpp LIBS tvx_presentation tvx_platform)
