tvx_gtest(charset_marker_test SOURCES charset_marker_test.cpp LIBS tvx_text)
