# OpenDocument and OpenHandedText with a real reader, LibreOffice and a local web server.
tvx_gtest(intake_open_test SOURCES intake_open_test.cpp intake_test_util.h intake_http_server.h
          LIBS tvx_intake_readers Qt6::Network TIMEOUT 300)
tvx_with_intake_module(intake_open_test)
