#pragma once

#include "core/protocol/keyboard_link.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kelo {

class Keyboard;

// Everything a restore of one layout file writes, worked out before the
// first write: every keycode is already normalised under the keyboard's
// keycode table, so nothing about the file can stop the restore half-way.
struct LayoutRestorePlan {
    std::vector<std::pair<KeymapKey, QString>> keys;
    std::vector<std::pair<KeymapKey, QString>> encoders;
    std::optional<int64_t> layout_options;
    // Absent: the file has no macro list, and the macros are left alone.
    std::optional<nlohmann::ordered_json> macros;
    nlohmann::ordered_json tap_dance;
    nlohmann::ordered_json combo;
    nlohmann::ordered_json key_override;
    std::vector<std::pair<int, int64_t>> settings;
    // Values of the keyboard-specific menus: index into its menus' controls
    // and the bytes to write.
    std::vector<std::pair<int, QByteArray>> custom_values;
    // What will not be taken as the file has it, one line each
    // ("<where>: <what happens to it>"): keycodes the keyboard does not
    // know (written as KC_NO), macros cut to the keyboard's macro memory,
    // entries, positions and settings the keyboard does not have.
    QStringList notices;
};

// The plan for `document` on `keyboard`. Throws kelo::Error naming the
// member or element when the document misses "layout", "encoder_layout" or
// "layout_options", or when a member the restore uses has the wrong shape or
// holds a value the keyboard cannot take (a setting too wide for its id);
// delays in macros for a keyboard of the old macro format, which has none,
// are left out with a notice. Messages show at most a short
// piece of an offending value.
// check_layout_document and restore_layout_document (protocol_layout_file.h) work
// from it.
LayoutRestorePlan plan_layout_restore(const nlohmann::ordered_json& document, const Keyboard& keyboard);

// The plan's notices: what a restore of `document` would not take as the
// file has it; empty when it takes the file as it stands. Throws as
// plan_layout_restore. Sends nothing.
QStringList layout_restore_notices(const Keyboard& keyboard, const nlohmann::ordered_json& document);

} // namespace kelo
