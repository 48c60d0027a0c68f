add_executable(reader_standin reader_standin.cpp)
tvx_target_defaults(reader_standin)
tvx_gtest(ietotvx_test SOURCES ietotvx_test.cpp LIBS tvx_ietotvx tvx_intake_readers Qt6::Core TIMEOUT 180)
add_dependencies(ietotvx_test IEToTvx reader_standin)
target_compile_definitions(ietotvx_test PRIVATE
    TVX_IETOTVX_PATH="$<TARGET_FILE:IEToTvx>"
    TVX_READER_STANDIN_PATH="$<TARGET_FILE:reader_standin>")
