tvx_gtest(settings_file_test SOURCES settings_file_test.cpp LIBS tvx_settings)
# The distribution's default settings file is checked too.
add_dependencies(settings_file_test tvx_dist_settings)
