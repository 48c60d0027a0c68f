# Resuming reading: the product key's place and the bookmark, in-process.
tvx_gtest(resume_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/resume_test.cpp LIBS tvx_reader)
tvx_gtest(reading_speed_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/reading_speed_test.cpp LIBS tvx_reader)
