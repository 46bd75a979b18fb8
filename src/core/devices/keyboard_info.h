#pragma once

#include "core/hid/hid_backend.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kelo {

class Keyboard;
class KeloKeyboard;

// Why a feature of the extension protocol is missing on this keyboard:
// "unsupported - sideloaded keyboard", "unsupported - VIA keyboard",
// "unsupported - Kelo firmware too old" (below `threshold`), or
// "unsupported - disabled in firmware".
QString feature_missing_reason(const Keyboard& keyboard, int64_t threshold);

// For a keyboard of stock firmware: "VIA keyboard (protocol N)" and a line
// for each feature that depends on the VIA version (keycode numbering,
// encoders, macros, lighting, switch matrix), saying whether that version
// has it, then "QMK keycodes X.Y.Z" when the firmware reported the version
// of its keycode table. Empty for product keyboards and the offline keyboard.
QStringList stock_via_feature_lines(int64_t kelo_protocol, int64_t via_protocol,
                                    const std::optional<uint32_t>& keycodes_version = std::nullopt);

// A keycode table version as QMK writes it: major, minor and patch in BCD,
// one byte, one byte and two bytes ("0.0.8" for 0x00000008).
QString keycodes_version_text(uint32_t version);

// What the program knows about a keyboard, as the keyboard information
// window shows it: USB identity, protocol versions and id, macro capacity,
// and each extension feature with its entry count or the reason it is
// missing, then the stock firmware lines above. One line per item, each
// ending in a line break.
QString keyboard_info_text(const HidDescriptor& desc, const Keyboard& keyboard);
// The same for an opened keyboard entry (its descriptor and connection).
QString keyboard_info_text(const KeloKeyboard& device);

// The same facts for programs: numbers as numbers, a feature's entry count
// or the reason it is missing as the text shows it, the keyboard id as its
// hexadecimal text (null without one), the stock firmware lines as a list.
nlohmann::ordered_json keyboard_info_json(const KeloKeyboard& device);

} // namespace kelo
