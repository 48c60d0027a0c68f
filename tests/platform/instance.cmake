# The instance lock and the window messages, between this test and a helper process.
add_executable(instance_helper ${CMAKE_CURRENT_LIST_DIR}/instance_helper.cpp)
target_link_libraries(instance_helper PRIVATE tvx_platform)
tvx_target_defaults(instance_helper)
tvx_qttest(instance_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/instance_test.cpp
           LIBS tvx_platform Qt6::Network)
target_compile_definitions(instance_test PRIVATE
    TVX_INSTANCE_HELPER="$<TARGET_FILE:instance_helper>")
add_dependencies(instance_test instance_helper)
