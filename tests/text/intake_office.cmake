# Intake of word-processor documents through a real LibreOffice.
tvx_gtest(intake_office_test SOURCES intake_office_test.cpp intake_test_util.h LIBS tvx_text
          TIMEOUT 300)
tvx_with_intake_module(intake_office_test)
