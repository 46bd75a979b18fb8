# The files of this folder's test executable.
set(KELO_TEST_SOURCES
  device_latency_test.cpp
  dynamic_commands_test.cpp
  qmk_settings_sim_test.cpp
  sim_backend_test.cpp
  sim_bootloader_test.cpp
  sim_keyboard_test.cpp
  sim_keymap_commands_test.cpp
  sim_lighting_test.cpp
  sim_macro_test.cpp
  stock_firmware_test.cpp
  vhid_server_test.cpp
)
