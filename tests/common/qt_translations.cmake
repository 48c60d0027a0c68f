# Qt's own translations chosen by the language of the programs' texts.
tvx_qttest(qt_translations_test SOURCES qt_translations_test.cpp LIBS tvx_common Qt6::Widgets)
add_dependencies(qt_translations_test TvxTLT)
target_compile_definitions(qt_translations_test PRIVATE TVX_TLT_DIR="$<TARGET_FILE_DIR:TvxTLT>")
