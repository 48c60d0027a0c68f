# Mixed Russian and Latin text through every path of intake, read back by the
# reader and drawn by the engine on a recording surface.
tvx_gtest(intake_mixed_test SOURCES intake_mixed_test.cpp intake_test_util.h
          LIBS tvx_text tvx_presentation TIMEOUT 300)
tvx_with_intake_module(intake_mixed_test)
