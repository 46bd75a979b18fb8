#pragma once

#include "core/keycodes/keymaps.h"

#include <QList>
#include <QString>

namespace kelo {

// A view that shows keycode labels and must relabel itself when the keyboard language changes.
class KeymapOverrideClient {
public:
    virtual ~KeymapOverrideClient() = default;
    virtual void on_keymap_override() = 0;
};

// Keycode labels under the chosen keyboard language, shared by every view of the process (GUI thread only).
//
// The first use checks every language table against the keycode registry, so that a table naming a keycode the
// registry does not know fails loudly instead of silently never matching.
class KeycodeDisplay {
public:
    // The language's label for the keycode's outer keycode, or the registry's label when the language has none.
    static QString get_label(const QString& code);
    // Whether the keycode's outer keycode exists and the current language relabels it.
    static bool code_is_overriden(const QString& code);

    static const KeymapOverride& keymap_override();
    // Makes the table current and tells every registered client, in order of registration.
    static void set_keymap_override(const KeymapOverride& table);

    // Registers a client and lets it label itself once at once. A client must unregister before it is destroyed.
    static void notify_keymap_override(KeymapOverrideClient* client);
    static void unregister_keymap_override(KeymapOverrideClient* client);
    static const QList<KeymapOverrideClient*>& clients();

    // The check the first use runs; throws "Misconfigured - cannot find QMK keycode <name>".
    static void check_keymaps_against_registry();
};

} // namespace kelo
