#include "core/keycodes/keycode_display.h"

#include "core/keycodes/keycode.h"

namespace kelo {

namespace {

struct DisplayState {
    KeymapOverride keymap_override;
    QList<KeymapOverrideClient*> clients;
    bool checked = false;
};

DisplayState& state()
{
    static DisplayState instance;
    return instance;
}

DisplayState& checked_state()
{
    DisplayState& s = state();
    if (!s.checked) {
        KeycodeDisplay::check_keymaps_against_registry();
        s.checked = true;
    }
    return s;
}

} // namespace

void KeycodeDisplay::check_keymaps_against_registry()
{
    check_keymaps([](const QString& qmk_id) { return Keycode::find_by_qmk_id(qmk_id) != nullptr; });
}

QString KeycodeDisplay::get_label(const QString& code)
{
    const DisplayState& s = checked_state();
    if (const KeycodePtr outer = Keycode::find_outer_keycode(code)) {
        const auto it = s.keymap_override.constFind(outer->qmk_id());
        if (it != s.keymap_override.cend())
            return *it;
    }
    return Keycode::label(code);
}

bool KeycodeDisplay::code_is_overriden(const QString& code)
{
    const DisplayState& s = checked_state();
    const KeycodePtr outer = Keycode::find_outer_keycode(code);
    return outer && s.keymap_override.contains(outer->qmk_id());
}

const KeymapOverride& KeycodeDisplay::keymap_override()
{
    return state().keymap_override;
}

void KeycodeDisplay::set_keymap_override(const KeymapOverride& table)
{
    DisplayState& s = checked_state();
    s.keymap_override = table;
    // A client may unregister itself or others while it relabels (a view closing a child): walk a copy, and skip
    // those that are gone by the time their turn comes.
    const QList<KeymapOverrideClient*> clients = s.clients;
    for (KeymapOverrideClient* client : clients) {
        if (s.clients.contains(client))
            client->on_keymap_override();
    }
}

void KeycodeDisplay::notify_keymap_override(KeymapOverrideClient* client)
{
    // Registering shows no label yet: the tables are checked (which builds the registry) on the first label
    // instead, so that a window that opens without a keyboard does not pay for it before its first paint.
    DisplayState& s = state();
    s.clients.append(client);
    client->on_keymap_override();
}

void KeycodeDisplay::unregister_keymap_override(KeymapOverrideClient* client)
{
    state().clients.removeAll(client);
}

const QList<KeymapOverrideClient*>& KeycodeDisplay::clients()
{
    return state().clients;
}

} // namespace kelo
