include(GoogleTest)

# Compile options for every target of ours.
function(tvx_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                           -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual)
    if(TVX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                               QT_NO_CONTEXTLESS_CONNECT QT_DISABLE_DEPRECATED_UP_TO=0x060000)
endfunction()

# tvx_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(tvx_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    tvx_target_defaults(${name})
endfunction()

# Every test runs through this wrapper: private HOME and XDG folders, no
# display, a fixed language, sanitizer options, and TVX_SOURCE_DIR / TVX_BUILD_DIR /
# TVX_DIST_DIR / TVX_PROGRAM_DIR (the programs and TvxTLT.so).
set(TVX_TEST_WRAPPER ${PROJECT_BINARY_DIR}/run_isolated.sh)
configure_file(${PROJECT_SOURCE_DIR}/tests/run_isolated.sh.in ${TVX_TEST_WRAPPER} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)

# tvx_gtest(NAME SOURCES ... LIBS ...): a GoogleTest program, each test case a ctest test.
function(tvx_gtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    tvx_target_defaults(${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${TVX_TEST_WRAPPER})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        TEST_PREFIX "${name}.")
endfunction()

# tvx_qttest(NAME SOURCES ... LIBS ...): a Qt Test program on the offscreen platform.
function(tvx_qttest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
    tvx_target_defaults(${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_test(NAME ${name} COMMAND ${TVX_TEST_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# tvx_script_test(NAME COMMAND ...): a shell test run with the same isolation.
function(tvx_script_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_test(NAME ${name} COMMAND ${TVX_TEST_WRAPPER} ${ARG_COMMAND})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# tvx_with_intake_module(TARGET): a test program that reads books or pages
# through the intake, in-process, loads the intake module TvxIntake.so from
# the build's program folder (TVX_PROGRAM_DIR), as the programs load it from
# their own folder.
function(tvx_with_intake_module target)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/intake_module_folder.cpp)
    target_link_libraries(${target} PRIVATE tvx_text)
    add_dependencies(${target} TvxIntake)
endfunction()
