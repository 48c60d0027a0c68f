# The copies of an install and the desktop entries' text.
tvx_gtest(setup_file_copy_test
          SOURCES file_copy_test.cpp qt_printers.h
          LIBS tvx_setup)
