tvx_gtest(key_store_test SOURCES key_store_test.cpp LIBS tvx_platform)
