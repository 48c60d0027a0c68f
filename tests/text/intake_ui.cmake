# Intake's windows: the page dialog, the preparation window, the message box.
tvx_qttest(intake_ui_test SOURCES intake_ui_test.cpp intake_test_util.h intake_http_server.h
           LIBS tvx_text_ui tvx_text Qt6::Widgets Qt6::Network TIMEOUT 200)
tvx_with_intake_module(intake_ui_test)
