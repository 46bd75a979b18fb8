#pragma once

#include "core/protocol/keyboard_link.h"

#include <cstdint>
#include <map>
#include <set>

namespace kelo {

// Most listing queries a reload sends. A firmware that lists every possible
// id, sixteen per reply, needs 4096; a listing that has not ended by then is
// broken and stops there.
inline constexpr int QMK_SETTINGS_MAX_QUERIES = 0x10000 / 16;

// The keyboard's QMK settings: firmware parameters (timings, feature
// switches) addressed by a 16-bit id, the qsid. The keyboard lists the qsids
// it has; the settings definition (QmkSettingsDefinition::current()) says
// which of them the program knows and how wide their values are.
//
// Requests start with CMD_VIA_KELO_PREFIX and the sub-command; qsids and
// values are little-endian.
class ProtocolSettings {
public:
    explicit ProtocolSettings(KeyboardLink& link) : link_(link) {}

    // Every qsid the keyboard lists, also those the definition does not know.
    const std::set<int>& supported_settings() const { return supported_settings_; }
    // qsid → value, for the qsids the keyboard lists, the definition knows
    // and whose read succeeded.
    const std::map<int, int64_t>& settings() const { return settings_; }

    // Empties both collections; on a keyboard with the settings commands
    // (kelo_protocol at least KELO_PROTOCOL_QMK_SETTINGS) lists the
    // supported qsids and reads the value of each one the definition knows.
    // A read answered with a non-zero status leaves that qsid without value.
    //
    // The listing asks for the qsids after a cursor, starting at 0, and
    // raises the cursor to the largest qsid of each reply; the end marker
    // 0xFFFF in a reply ends it. A reply that does not raise the cursor
    // would be asked again without end, so the listing stops there with a
    // warning, keeping what it found; so it does after
    // QMK_SETTINGS_MAX_QUERIES queries.
    void reload_settings();

    // Encodes `value` for `qsid`, stores it in `settings`, sends it and
    // returns the keyboard's status byte (0 for success; callers ignore it).
    // A value the setting cannot hold (negative, or too wide) or a qsid the
    // definition does not know raises an error before anything is stored or
    // sent.
    int qmk_settings_set(int qsid, int64_t value);

    // Asks the keyboard to put every setting back to its default (one
    // attempt, the reply is not read). The copy is not touched: re-read it
    // with reload_settings().
    void qmk_settings_reset();

private:
    void list_settings();

    KeyboardLink& link_;
    std::set<int> supported_settings_;
    std::map<int, int64_t> settings_;
};

} // namespace kelo
