# The panel widget on the offscreen platform.
tvx_qttest(video_panel_test SOURCES video_panel_test.cpp LIBS tvx_presentation_ui tvx_text)
