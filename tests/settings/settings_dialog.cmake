add_executable(settings_dialog_recorder settings_dialog_recorder.cpp)
tvx_target_defaults(settings_dialog_recorder)
tvx_qttest(settings_dialog_test SOURCES settings_dialog_test.cpp
    LIBS tvx_settings_ui tvx_presentation_ui tvx_text Qt6::Widgets)
add_dependencies(settings_dialog_test settings_dialog_recorder)
target_compile_definitions(settings_dialog_test PRIVATE
    TVX_RECORDER_PATH="$<TARGET_FILE:settings_dialog_recorder>")
