# Books and papers in the intake: EPUB, FB2, PDF (through the real pdftotext)
# and compressed text, with the fixtures of fixtures/intake/books.
tvx_gtest(intake_books_test SOURCES intake_books_test.cpp intake_test_util.h
          LIBS tvx_intake_readers PkgConfig::LIBZIP PkgConfig::LIBARCHIVE TIMEOUT 300)
tvx_with_intake_module(intake_books_test)
