# The main window's bookmarks, resumed place, indicators and speed selector.
if(TARGET tvx_reader_ui)
    tvx_qttest(reader_bookmarks_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/reader_bookmarks_test.cpp ${CMAKE_CURRENT_LIST_DIR}/window_fixture.h
        LIBS tvx_reader_ui)
    tvx_with_intake_module(reader_bookmarks_test)
endif()
