# Every window of the reader in English with the distribution's library, in test mode.
if(TARGET tvx_reader_ui)
    tvx_qttest(english_windows_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/english_windows_test.cpp
               LIBS tvx_reader_ui)
    add_dependencies(english_windows_test TvxTLT)
    tvx_with_intake_module(english_windows_test)
endif()
