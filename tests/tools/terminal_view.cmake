# The terminal reader's composition of the engine's drawing into rows.
tvx_gtest(terminal_view_test
    SOURCES terminal_view_test.cpp ${PROJECT_SOURCE_DIR}/tools/tvxtool/terminal_view.cpp
    LIBS tvx_presentation)
