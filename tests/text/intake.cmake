# Intake's converters (no word processor, no network).
tvx_gtest(intake_test SOURCES intake_test.cpp intake_test_util.h LIBS tvx_intake_readers)
tvx_with_intake_module(intake_test)
