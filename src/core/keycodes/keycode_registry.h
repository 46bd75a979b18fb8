#pragma once

#include "core/keycodes/keycode.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

namespace kelo {

using KeycodeList = std::vector<KeycodePtr>;

struct ExpressionNames;

// What the registry needs to know about the open keyboard. The connection fills it while it loads a keyboard.
struct KeyboardKeycodeInfo {
    int kelo_protocol = 0;
    int layers = 0;
    int macro_count = 0;
    int tap_dance_count = 0;
    // The definition's customKeycodes list (null or an empty array for none).
    nlohmann::ordered_json custom_keycodes;
    // The definition's midi setting: "basic", "advanced", anything else for none.
    QString midi;
};

// The one process-wide keycode registry: the names ever registered (which only grow), the group lists the picker
// shows and the lookup maps over the current groups. Used from the GUI thread only.
struct KeycodeRegistry {
    // Names ever registered; nothing is removed from these three.
    QSet<QString> masked_keycodes;
    QHash<QString, KeycodePtr> recorder_alias_to_keycode;
    QHash<QString, KeycodePtr> qmk_id_to_keycode;
    int protocol = 0;

    KeycodeList KEYCODES_SPECIAL;
    KeycodeList KEYCODES_BASIC;
    KeycodeList KEYCODES_BASIC_NUMPAD;
    KeycodeList KEYCODES_BASIC_NAV;
    KeycodeList KEYCODES_SHIFTED;
    KeycodeList KEYCODES_ISO;
    KeycodeList KEYCODES_ISO_KR;
    KeycodeList KEYCODES_LAYERS;
    KeycodeList KEYCODES_BOOT;
    KeycodeList KEYCODES_MODIFIERS;
    KeycodeList KEYCODES_QUANTUM;
    KeycodeList KEYCODES_BACKLIGHT;
    KeycodeList KEYCODES_MEDIA;
    KeycodeList KEYCODES_TAP_DANCE;
    KeycodeList KEYCODES_USER;
    KeycodeList KEYCODES_MACRO;
    KeycodeList KEYCODES_MACRO_BASE;
    KeycodeList KEYCODES_MIDI;
    KeycodeList KEYCODES_MIDI_BASIC;
    KeycodeList KEYCODES_MIDI_ADVANCED;
    KeycodeList KEYCODES_HIDDEN;

    KeycodeList KEYCODES;
    QHash<QString, KeycodePtr> KEYCODES_MAP; // qmk_id without "(kc)" -> entry
    QHash<int, KeycodePtr> RAWCODES_MAP;     // number in the generation in force -> entry

    // The expression evaluator's names, built on demand for the current generation and user keycodes.
    std::shared_ptr<const ExpressionNames> evaluator_names;

    KeycodePtr add(const QString& qmk_id, const QString& label, const std::optional<QString>& tooltip = std::nullopt,
                   bool masked = false, const std::optional<QString>& printable = std::nullopt,
                   const QStringList& recorder_alias = {}, const QStringList& alias = {});

    // Number of a table name in the generation in force; throws "unable to resolve qmk_id=<name>".
    int code_of_name(const QString& name) const;
};

// The registry; built with the fixed groups on first use.
const KeycodeRegistry& keycode_registry();
KeycodeRegistry& mutable_keycode_registry();

// Throws the registry away and builds it as at program start: fixed groups, no keyboard, protocol 0. For tests and
// tools that need a known starting point; names registered before are forgotten.
void reset_keycode_registry();

// Rebuilds KEYCODES, KEYCODES_MAP and RAWCODES_MAP from the groups.
void recreate_keycodes();
// Fills KEYCODES_USER with the 16 default user keycodes.
void create_user_keycodes();
// Fills KEYCODES_USER from a definition's customKeycodes list.
void create_custom_user_keycodes(const nlohmann::ordered_json& custom_keycodes);
// Fills KEYCODES_MIDI for "basic" or "advanced"; empties it for anything else.
void create_midi_keycodes(const QString& midi_setting_level);
// Rebuilds every keyboard-dependent group and the maps for a keyboard. When it throws (a keyboard with more user
// keycodes or layers than its generation numbers), the groups, maps and protocol in force stay as they were.
void recreate_keyboard_keycodes(const KeyboardKeycodeInfo& keyboard);

} // namespace kelo
