tvx_gtest(bookmark_store_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bookmark_store_test.cpp
          LIBS tvx_controls)
tvx_gtest(bookmark_file_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bookmark_file_test.cpp
          LIBS tvx_controls)
tvx_script_test(tvxtool_bookmarks_test
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/tvxtool_bookmarks_test.sh $<TARGET_FILE:tvxtool>)
