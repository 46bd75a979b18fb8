# The files of this folder's test executable.
set(KELO_TEST_SOURCES
  argument_forms_test.cpp
  command_test.cpp
  definition_commands_test.cpp
  firmware_commands_test.cpp
  dump_lighting_test.cpp
  keyboard_commands_test.cpp
  keycode_command_test.cpp
  layer_command_test.cpp
  layout_file_commands_test.cpp
  qmk_keymap_commands_test.cpp
  list_command_test.cpp
  via_custom_commands_test.cpp
  via_keyboard_commands_test.cpp
)
