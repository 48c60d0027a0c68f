tvx_gtest(engine_test SOURCES engine_test.cpp LIBS tvx_presentation)
