tvx_qttest(find_text_dialog_test SOURCES find_text_dialog_test.cpp LIBS tvx_text_ui tvx_text Qt6::Widgets)
