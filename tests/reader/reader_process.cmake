# The reader program as real processes: single instance and hand-off.
if(TARGET tavrinexp)
    tvx_qttest(reader_process_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/reader_process_test.cpp ${CMAKE_CURRENT_LIST_DIR}/held_page_server.h
        LIBS tvx_reader tvx_settings tvx_common Qt6::Network
        TIMEOUT 300)
    target_compile_definitions(reader_process_test PRIVATE
        TVX_READER_PROGRAM="$<TARGET_FILE:tavrinexp>")
    # sstart stands beside the reader in the program folder.
    add_dependencies(reader_process_test tavrinexp sstart)
endif()
