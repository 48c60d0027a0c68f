# The ZIP container of the books, on archives built byte by byte and written
# by libzip.
tvx_gtest(zip_container_test SOURCES zip_container_test.cpp
          LIBS tvx_intake_readers PkgConfig::LIBZIP ZLIB::ZLIB)
