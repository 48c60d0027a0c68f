# The toolbar's icons: the pictures made at build time against their drawings.
if(TARGET tvx_reader_ui)
    tvx_qttest(toolbar_icons_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolbar_icons_test.cpp
               LIBS tvx_reader_ui)
endif()
