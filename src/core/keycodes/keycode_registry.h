#pragma once

#include "core/definition/definition_lighting.h"
#include "core/keycodes/keycode.h"

#include <nlohmann/json_fwd.hpp>

#include <QHash>
#include <QSet>

#include <memory>
#include <optional>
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
    // The definition's customKeycodes list (none, or null or an empty array,
    // for none).
    std::shared_ptr<const nlohmann::ordered_json> custom_keycodes;
    // The definition's midi setting: "basic", "advanced", anything else for none.
    QString midi;
    // The lighting systems the definition names; absent when it says nothing about lighting, and the picker then
    // offers every lighting keycode.
    std::optional<LightingSystems> lighting;
};

// A keycode registry: the names of one keyboard's keycodes (the fixed groups and the keyboard's own), the group lists
// the picker shows and the lookup maps. Each open keyboard has its own; the one in force (keycode_registry()) is the
// one of the keyboard being worked on, so a keycode string always means what it means on that keyboard. Used from the
// GUI thread only.
struct KeycodeRegistry {
    // Names registered in this registry: the fixed groups' and this keyboard's.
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

    // The expression evaluator's names, built on demand for this registry's generation and user keycodes. A cache:
    // filling it changes no answer of the registry.
    mutable std::shared_ptr<const ExpressionNames> evaluator_names;

    KeycodePtr add(const QString& qmk_id, const QString& label, const std::optional<QString>& tooltip = std::nullopt,
                   bool masked = false, const std::optional<QString>& printable = std::nullopt,
                   const QStringList& recorder_alias = {}, const QStringList& alias = {});

    // Number of a table name in this registry's generation; throws "unable to resolve qmk_id=<name>".
    int code_of_name(const QString& name) const;

    // The conversions between keycode strings and numbers under this registry (Keycode's static functions of the
    // same names do them under the registry in force).
    KeycodePtr find(const QString& qmk_id) const;
    KeycodePtr find_outer_keycode(const QString& qmk_id) const;
    KeycodePtr find_inner_keycode(const QString& qmk_id) const;
    bool is_mask(const QString& qmk_id) const;
    QString serialize(int code) const;
    int deserialize(const QString& val, bool reraise = false) const;
    QString normalize(const QString& code) const;
};

using KeycodeRegistryPtr = std::shared_ptr<KeycodeRegistry>;

// The registry in force; at first the one of no keyboard (fixed groups, protocol 0). The reference stays valid for
// the life of the program; its contents change when another registry is put in force.
const KeycodeRegistry& keycode_registry();
// The registry in force, to change it in place (it then stands for no registry put in force before).
KeycodeRegistry& mutable_keycode_registry();
// The registry put in force: keycode_registry() is a copy of it.
const KeycodeRegistryPtr& keycode_registry_in_force();
// Puts `registry` in force (null: a new registry of no keyboard).
void install_keycode_registry(KeycodeRegistryPtr registry);
// Keeps the expression evaluator's names with the registry in force (and the
// registry it is a copy of), so they are built once per registry.
void cache_evaluator_names(std::shared_ptr<const ExpressionNames> names);

// A new registry as the program has it at start: fixed groups, no keyboard, protocol 0.
KeycodeRegistryPtr make_base_keycode_registry();
// A new registry for a keyboard: the fixed groups and the keyboard's own. Throws, changing nothing, when the
// keyboard's generation cannot number its keycodes (more user keycodes or layers than it has).
KeycodeRegistryPtr make_keyboard_keycode_registry(const KeyboardKeycodeInfo& keyboard);

// Puts a registry in force for its lifetime and the previous one back afterwards: the connection of a keyboard
// converts its keycodes under its own registry whichever keyboard the rest of the program is working on.
class KeycodeRegistryScope {
public:
    // A null registry leaves the one in force alone.
    explicit KeycodeRegistryScope(const KeycodeRegistryPtr& registry);
    ~KeycodeRegistryScope();
    KeycodeRegistryScope(const KeycodeRegistryScope&) = delete;
    KeycodeRegistryScope& operator=(const KeycodeRegistryScope&) = delete;

private:
    KeycodeRegistryPtr previous_;
    bool active_;
};

// Puts a new registry of no keyboard in force. For tests and tools that need a known starting point; names
// registered before are forgotten.
void reset_keycode_registry();

// These four change the registry in force.
// Rebuilds KEYCODES, KEYCODES_MAP and RAWCODES_MAP from the groups.
void recreate_keycodes();
// Fills KEYCODES_USER with the 16 default user keycodes.
void create_user_keycodes();
// Fills KEYCODES_USER from a definition's customKeycodes list.
void create_custom_user_keycodes(const nlohmann::ordered_json& custom_keycodes);
// Fills KEYCODES_MIDI for "basic" or "advanced"; empties it for anything else.
void create_midi_keycodes(const QString& midi_setting_level);
// Puts a new registry for the keyboard in force (make_keyboard_keycode_registry). When it throws, the registry in
// force stays as it was.
void recreate_keyboard_keycodes(const KeyboardKeycodeInfo& keyboard);

} // namespace kelo
