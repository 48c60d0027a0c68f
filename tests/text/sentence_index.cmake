tvx_gtest(sentence_index_test SOURCES sentence_index_test.cpp LIBS tvx_text)
