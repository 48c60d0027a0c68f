# Books and papers in the intake: EPUB, FB2, PDF (through the real pdftotext)
# and compressed text, with the fixtures of fixtures/intake/books.
tvx_gtest(intake_books_test SOURCES intake_books_test.cpp intake_test_util.h
          LIBS tvx_text PkgConfig::LIBZIP PkgConfig::LIBARCHIVE TIMEOUT 300)
