# The power request on private buses, with a stand-in for the screen-saver
# service and logind's inhibitor.
add_executable(power_request_standin power_request_standin.cpp)
target_link_libraries(power_request_standin PRIVATE Qt6::Core Qt6::DBus)
tvx_target_defaults(power_request_standin)

tvx_gtest(power_request_test SOURCES power_request_test.cpp
    LIBS tvx_power_request tvx_presentation tvx_text)
target_compile_definitions(power_request_test PRIVATE
    TVX_POWER_STANDIN="$<TARGET_FILE:power_request_standin>")
add_dependencies(power_request_test power_request_standin)
