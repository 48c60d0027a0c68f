# The reading panel's logic with the real text reader, a recording surface
# and ticks by hand.
tvx_gtest(reading_panel_test SOURCES reading_panel_test.cpp LIBS tvx_presentation tvx_power_request
          tvx_text)
