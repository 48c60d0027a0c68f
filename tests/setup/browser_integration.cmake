# The browser entries of the integration in the user's key store.
tvx_gtest(browser_integration_test
          SOURCES browser_integration_test.cpp qt_printers.h
          LIBS tvx_setup_integration)
