add_executable(sstart_standin sstart_standin.cpp)
tvx_target_defaults(sstart_standin)
tvx_gtest(sstart_test SOURCES sstart_test.cpp LIBS tvx_sstart TIMEOUT 180)
add_dependencies(sstart_test sstart sstart_standin)
target_compile_definitions(sstart_test PRIVATE
    TVX_SSTART_PATH="$<TARGET_FILE:sstart>"
    TVX_STANDIN_PATH="$<TARGET_FILE:sstart_standin>")
