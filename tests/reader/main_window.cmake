# The main window on the offscreen platform, with a hand-driven tick source.
if(TARGET tvx_reader_ui)
    tvx_qttest(main_window_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/held_page_server.h
            ${CMAKE_CURRENT_LIST_DIR}/window_fixture.h
        LIBS tvx_reader_ui Qt6::Network)
    tvx_with_intake_module(main_window_test)
endif()
