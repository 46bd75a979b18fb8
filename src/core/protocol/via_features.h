#pragma once

#include "core/macro/macro_action.h"

#include <QString>

#include <cstdint>

// What a keyboard's firmware speaks, decided from its two protocol versions.
//
// A product keyboard (kelo_protocol 0 or more) speaks VIA 9 and its
// extension; every feature follows from its extension version. A keyboard
// without the extension (kelo_protocol -1) runs stock firmware, whose VIA
// version decides what it understands:
//
//   VIA  9  the baseline: keycode generation 5, macros as code and keycode byte
//   VIA 10  encoder assignments through CMD_VIA_ENCODER_GET/SET_KEYCODE
//   VIA 11  keycode generation 6, macros behind the prefix byte with delays
//   VIA 12  lighting through channels, switch matrix rows from an offset
//   VIA 13  the keycode table's version as a keyboard value
//
// The offline keyboard (both versions -1) is neither: it keeps the defaults
// of a keyboard without the extension.
namespace kelo {

inline constexpr int64_t VIA_PROTOCOL_ENCODERS = 10;
inline constexpr int64_t VIA_PROTOCOL_KEYCODES_2022 = 11;
inline constexpr int64_t VIA_PROTOCOL_PREFIXED_MACROS = 11;
inline constexpr int64_t VIA_PROTOCOL_CUSTOM_VALUES = 12;
inline constexpr int64_t VIA_PROTOCOL_KEYCODES_VERSION = 13;

// True for a keyboard whose VIA version was read and that has no extension.
bool is_stock_via(int64_t kelo_protocol, int64_t via_protocol);
// True when the keyboard runs stock firmware of at least this VIA version.
bool stock_via_at_least(int64_t kelo_protocol, int64_t via_protocol, int64_t version);

// Whether the program drives this pair of versions: a product keyboard with
// a supported extension version and VIA 9, or a keyboard without the
// extension on VIA 9 to 13 (or not asked, -1).
bool protocol_versions_supported(int64_t kelo_protocol, int64_t via_protocol);
// Why a pair of versions is refused, naming the version the keyboard speaks
// and the highest the program knows; empty for a supported pair.
QString protocol_refusal(int64_t kelo_protocol, int64_t via_protocol);

// The keycode numbering: 6 for extension version 6 and for stock firmware
// from VIA 11 on, else 5.
int keycode_generation(int64_t kelo_protocol, int64_t via_protocol);

// How the keyboard stores macros: a product keyboard's follows from its
// extension version; stock firmware takes one-byte keycodes only, in the
// prefixed form with delays in decimal digits from VIA 11 on.
MacroFormat keyboard_macro_format(int64_t kelo_protocol, int64_t via_protocol);

// Stock firmware plays no macro while the last byte of its buffer is not
// zero; a writer marks the buffer that way while it writes.
bool guards_macro_buffer(int64_t kelo_protocol, int64_t via_protocol);

} // namespace kelo
