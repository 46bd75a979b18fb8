#pragma once

#include <array>
#include <cstdint>

// Every command code, sub-command, value id and feature version of the
// keyboard protocol. VIA commands echo the request's leading bytes and carry
// numbers big-endian; extension commands (first byte CMD_VIA_KELO_PREFIX)
// answer from byte 0 and carry numbers little-endian, except the encoder
// keycodes, which stay big-endian.
namespace kelo {

// VIA commands (request byte 0).
inline constexpr uint8_t CMD_VIA_GET_PROTOCOL_VERSION = 0x01;
inline constexpr uint8_t CMD_VIA_GET_KEYBOARD_VALUE = 0x02;
inline constexpr uint8_t CMD_VIA_SET_KEYBOARD_VALUE = 0x03;
// Defined for completeness; keycodes are read through the keymap buffer.
inline constexpr uint8_t CMD_VIA_GET_KEYCODE = 0x04;
inline constexpr uint8_t CMD_VIA_SET_KEYCODE = 0x05;
inline constexpr uint8_t CMD_VIA_LIGHTING_SET_VALUE = 0x07;
inline constexpr uint8_t CMD_VIA_LIGHTING_GET_VALUE = 0x08;
inline constexpr uint8_t CMD_VIA_LIGHTING_SAVE = 0x09;
// The jump to the bootloader has no name of its own in the command set.
inline constexpr uint8_t CMD_VIA_JUMP_TO_BOOTLOADER = 0x0B;
inline constexpr uint8_t CMD_VIA_MACRO_GET_COUNT = 0x0C;
inline constexpr uint8_t CMD_VIA_MACRO_GET_BUFFER_SIZE = 0x0D;
inline constexpr uint8_t CMD_VIA_MACRO_GET_BUFFER = 0x0E;
inline constexpr uint8_t CMD_VIA_MACRO_SET_BUFFER = 0x0F;
inline constexpr uint8_t CMD_VIA_GET_LAYER_COUNT = 0x11;
inline constexpr uint8_t CMD_VIA_KEYMAP_GET_BUFFER = 0x12;
inline constexpr uint8_t CMD_VIA_KEYMAP_SET_BUFFER = 0x13;
// Encoder assignments of stock firmware from VIA protocol 10 on: layer,
// encoder, direction (1 clockwise, 0 counter-clockwise), keycode big-endian
// at reply bytes 4-5.
inline constexpr uint8_t CMD_VIA_ENCODER_GET_KEYCODE = 0x14;
inline constexpr uint8_t CMD_VIA_ENCODER_SET_KEYCODE = 0x15;
inline constexpr uint8_t CMD_VIA_KELO_PREFIX = 0xFE;

// Keyboard value ids (request byte 1 of CMD_VIA_GET/SET_KEYBOARD_VALUE).
inline constexpr uint8_t VIA_LAYOUT_OPTIONS = 0x02;
inline constexpr uint8_t VIA_SWITCH_MATRIX_STATE = 0x03;
// Stock firmware from VIA 13 on: the version of QMK's keycode table, four
// bytes big-endian from reply byte 2, one BCD digit pair per byte.
inline constexpr uint8_t VIA_KEYCODES_VERSION = 0x06;

// Stock firmware from VIA protocol 12 on reads and writes its lighting
// through the same three command numbers as "custom values": request byte 1
// is a channel, byte 2 the value id, and the data follows from byte 3. The
// save carries the channel only.
inline constexpr uint8_t CMD_VIA_CUSTOM_SET_VALUE = 0x07;
inline constexpr uint8_t CMD_VIA_CUSTOM_GET_VALUE = 0x08;
inline constexpr uint8_t CMD_VIA_CUSTOM_SAVE = 0x09;
inline constexpr uint8_t VIA_CHANNEL_BACKLIGHT = 1;
inline constexpr uint8_t VIA_CHANNEL_RGBLIGHT = 2;
inline constexpr uint8_t VIA_CHANNEL_RGB_MATRIX = 3;
inline constexpr uint8_t VIA_CHANNEL_AUDIO = 4;
inline constexpr uint8_t VIA_CHANNEL_LED_MATRIX = 5;
// Value ids inside the backlight, rgblight and RGB matrix channels (the
// backlight knows the first two only; its effect is breathing on or off).
inline constexpr uint8_t VIA_QMK_BRIGHTNESS = 1;
inline constexpr uint8_t VIA_QMK_EFFECT = 2;
inline constexpr uint8_t VIA_QMK_EFFECT_SPEED = 3;
inline constexpr uint8_t VIA_QMK_COLOR = 4;
// Value ids inside the audio channel.
inline constexpr uint8_t VIA_QMK_AUDIO_ENABLE = 1;
inline constexpr uint8_t VIA_QMK_AUDIO_CLICKY = 2;
// Byte 0 of the reply to a command, value id or channel the firmware does
// not know; the rest of the request comes back unchanged.
inline constexpr uint8_t VIA_UNHANDLED = 0xFF;

// Lighting value ids (request byte 1 of CMD_VIA_LIGHTING_SET/GET_VALUE).
inline constexpr uint8_t QMK_BACKLIGHT_BRIGHTNESS = 0x09;
inline constexpr uint8_t QMK_BACKLIGHT_EFFECT = 0x0A;
inline constexpr uint8_t QMK_RGBLIGHT_BRIGHTNESS = 0x80;
inline constexpr uint8_t QMK_RGBLIGHT_EFFECT = 0x81;
inline constexpr uint8_t QMK_RGBLIGHT_EFFECT_SPEED = 0x82;
inline constexpr uint8_t QMK_RGBLIGHT_COLOR = 0x83;
inline constexpr uint8_t KELORGB_GET_INFO = 0x40;
// GET_MODE and SET_MODE share a number; the command byte tells them apart.
inline constexpr uint8_t KELORGB_GET_MODE = 0x41;
inline constexpr uint8_t KELORGB_GET_SUPPORTED = 0x42;
inline constexpr uint8_t KELORGB_SET_MODE = 0x41;

// Extension sub-commands (request byte 1 after CMD_VIA_KELO_PREFIX).
inline constexpr uint8_t CMD_KELO_GET_KEYBOARD_ID = 0x00;
inline constexpr uint8_t CMD_KELO_GET_SIZE = 0x01;
inline constexpr uint8_t CMD_KELO_GET_DEFINITION = 0x02;
inline constexpr uint8_t CMD_KELO_GET_ENCODER = 0x03;
inline constexpr uint8_t CMD_KELO_SET_ENCODER = 0x04;
inline constexpr uint8_t CMD_KELO_GET_UNLOCK_STATUS = 0x05;
inline constexpr uint8_t CMD_KELO_UNLOCK_START = 0x06;
inline constexpr uint8_t CMD_KELO_UNLOCK_POLL = 0x07;
inline constexpr uint8_t CMD_KELO_LOCK = 0x08;
inline constexpr uint8_t CMD_KELO_QMK_SETTINGS_QUERY = 0x09;
inline constexpr uint8_t CMD_KELO_QMK_SETTINGS_GET = 0x0A;
inline constexpr uint8_t CMD_KELO_QMK_SETTINGS_SET = 0x0B;
inline constexpr uint8_t CMD_KELO_QMK_SETTINGS_RESET = 0x0C;
inline constexpr uint8_t CMD_KELO_DYNAMIC_ENTRY_OP = 0x0D;

// Dynamic entry operations (request byte 2 after CMD_VIA_KELO_PREFIX,
// CMD_KELO_DYNAMIC_ENTRY_OP).
inline constexpr uint8_t DYNAMIC_KELO_GET_NUMBER_OF_ENTRIES = 0x00;
inline constexpr uint8_t DYNAMIC_KELO_TAP_DANCE_GET = 0x01;
inline constexpr uint8_t DYNAMIC_KELO_TAP_DANCE_SET = 0x02;
inline constexpr uint8_t DYNAMIC_KELO_COMBO_GET = 0x03;
inline constexpr uint8_t DYNAMIC_KELO_COMBO_SET = 0x04;
inline constexpr uint8_t DYNAMIC_KELO_KEY_OVERRIDE_GET = 0x05;
inline constexpr uint8_t DYNAMIC_KELO_KEY_OVERRIDE_SET = 0x06;

// Data bytes moved per keymap or macro buffer request: the 32-byte report
// minus the command, the 16-bit offset and the size byte.
inline constexpr int BUFFER_FETCH_CHUNK = 28;

// Protocol versions this program drives. -1 stands for "not asked": the
// offline keyboard never asks for the VIA version, and a keyboard without the
// extension keeps its extension version at -1. A keyboard with the extension
// speaks VIA 9; one without it may run any stock firmware from VIA 9 to 13
// (see via_features.h for what each of those versions brings).
inline constexpr std::array<int64_t, 2> SUPPORTED_VIA_PROTOCOL = {-1, 9};
inline constexpr std::array<int64_t, 6> SUPPORTED_STOCK_VIA_PROTOCOL = {-1, 9, 10, 11, 12, 13};
inline constexpr std::array<int64_t, 8> SUPPORTED_KELO_PROTOCOL = {-1, 0, 1, 2, 3, 4, 5, 6};

// A feature is used when the keyboard's extension version is at least the
// value.
inline constexpr int64_t KELO_PROTOCOL_ADVANCED_MACROS = 2;
inline constexpr int64_t KELO_PROTOCOL_MATRIX_TESTER = 3;
inline constexpr int64_t KELO_PROTOCOL_DYNAMIC = 4;
inline constexpr int64_t KELO_PROTOCOL_QMK_SETTINGS = 4;
inline constexpr int64_t KELO_PROTOCOL_EXT_MACROS = 5;
inline constexpr int64_t KELO_PROTOCOL_KEY_OVERRIDE = 5;

// Transport attempts of most requests; the exceptions name their own.
inline constexpr int PROTOCOL_RETRIES = 20;
// Attempts of the switch matrix poll, which runs every few milliseconds.
inline constexpr int MATRIX_POLL_RETRIES = 3;

} // namespace kelo
