# The argument handling every tvxtool command shares.
tvx_gtest(tvxtool_options_test
    SOURCES tvxtool_options_test.cpp ${PROJECT_SOURCE_DIR}/tools/tvxtool/options.cpp
    LIBS tvx_settings tvx_text)
