tvx_gtest(display_settings_test SOURCES display_settings_test.cpp LIBS tvx_settings Qt6::Gui)
