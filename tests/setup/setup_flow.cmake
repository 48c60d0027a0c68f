# setup as a real process on the built distribution folder.
tvx_qttest(setup_flow_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_flow_test.cpp
    LIBS tvx_setup tvx_settings tvx_common
    TIMEOUT 300)
add_dependencies(setup_flow_test tvx_distribution)
