# The command line and the hand-over buffer file of a start, in-process.
tvx_gtest(start_request_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/start_request_test.cpp
    LIBS tvx_reader tvx_common)
