# The controls' widgets on the offscreen platform, the bar on a hand-driven tick source.
tvx_qttest(controls_ui_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/controls_ui_test.cpp
           LIBS tvx_controls_ui tvx_common_ui)
