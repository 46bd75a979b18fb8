#pragma once

#include "core/keycodes/keymap_row.h"
#include "core/keycodes/keymaps/brazilian.h"
#include "core/keycodes/keymaps/canadian_csa.h"
#include "core/keycodes/keymaps/colemak.h"
#include "core/keycodes/keymaps/croatian.h"
#include "core/keycodes/keymaps/danish.h"
#include "core/keycodes/keymaps/eurkey.h"
#include "core/keycodes/keymaps/french_azerty.h"
#include "core/keycodes/keymaps/french_mac.h"
#include "core/keycodes/keymaps/german.h"
#include "core/keycodes/keymaps/hebrew.h"
#include "core/keycodes/keymaps/hungarian.h"
#include "core/keycodes/keymaps/italian.h"
#include "core/keycodes/keymaps/japanese.h"
#include "core/keycodes/keymaps/latin_american.h"
#include "core/keycodes/keymaps/norwegian.h"
#include "core/keycodes/keymaps/portuguese.h"
#include "core/keycodes/keymaps/russian.h"
#include "core/keycodes/keymaps/slovak.h"
#include "core/keycodes/keymaps/spanish.h"
#include "core/keycodes/keymaps/spanish_dvorak.h"
#include "core/keycodes/keymaps/swedish.h"
#include "core/keycodes/keymaps/swedish_swerty.h"
#include "core/keycodes/keymaps/swiss.h"
#include "core/keycodes/keymaps/turkish.h"
#include "core/keycodes/keymaps/ukrainian.h"
#include "core/keycodes/keymaps/us_international.h"

#include <QHash>
#include <QString>

#include <array>
#include <functional>

namespace kelo {

// The keyboard languages in menu order. The first has no rows: the registry's own (US) labels.
inline constexpr std::array KEYMAPS{
    KeymapDef{"qwerty", "QWERTY", {}},
    KeymapDef{"brazilian", "Brazilian (QWERTY)", KEYMAP_BRAZILIAN},
    KeymapDef{"canadian-csa", "Canadian CSA (QWERTY)", KEYMAP_CANADIAN_CSA},
    KeymapDef{"colemak", "Colemak", KEYMAP_COLEMAK},
    KeymapDef{"croatian", "Croatian (QWERTZ)", KEYMAP_CROATIAN},
    KeymapDef{"danish", "Danish (QWERTY)", KEYMAP_DANISH},
    KeymapDef{"eurkey", "EurKey (QWERTY)", KEYMAP_EURKEY},
    KeymapDef{"french-azerty", "French (AZERTY)", KEYMAP_FRENCH_AZERTY},
    KeymapDef{"french-mac", "French (MAC)", KEYMAP_FRENCH_MAC},
    KeymapDef{"german", "German (QWERTZ)", KEYMAP_GERMAN},
    KeymapDef{"hebrew", "Hebrew (Standard)", KEYMAP_HEBREW},
    KeymapDef{"hungarian", "Hungarian (QWERTZ)", KEYMAP_HUNGARIAN},
    KeymapDef{"italian", "Italian (QWERTY)", KEYMAP_ITALIAN},
    KeymapDef{"japanese", "Japanese (QWERTY)", KEYMAP_JAPANESE},
    KeymapDef{"latin-american", "Latin American (QWERTY)", KEYMAP_LATIN_AMERICAN},
    KeymapDef{"norwegian", "Norwegian (QWERTY)", KEYMAP_NORWEGIAN},
    KeymapDef{"portuguese", "Portuguese (QWERTY)", KEYMAP_PORTUGUESE},
    KeymapDef{"russian", "Russian (ЙЦУКЕН)", KEYMAP_RUSSIAN},
    KeymapDef{"slovak", "Slovak (QWERTY)", KEYMAP_SLOVAK},
    KeymapDef{"spanish", "Spanish (QWERTY)", KEYMAP_SPANISH},
    KeymapDef{"spanish-dvorak", "Spanish (Dvorak)", KEYMAP_SPANISH_DVORAK},
    KeymapDef{"swedish", "Swedish (QWERTY)", KEYMAP_SWEDISH},
    KeymapDef{"swedish-swerty", "Swedish (SWERTY)", KEYMAP_SWEDISH_SWERTY},
    KeymapDef{"swiss", "Swiss (QWERTZ)", KEYMAP_SWISS},
    KeymapDef{"turkish", "Turkish (QWERTY)", KEYMAP_TURKISH},
    KeymapDef{"ukrainian", "Ukrainian (ЙЦУКЕН)", KEYMAP_UKRAINIAN},
    KeymapDef{"us-international", "US - International (QWERTY)", KEYMAP_US_INTERNATIONAL},
};

// A language's rows as a lookup table: QMK name -> label.
using KeymapOverride = QHash<QString, QString>;

KeymapOverride keymap_override(const KeymapDef& keymap);

// The language a "keymap" setting names, or null when there is none (a hand-edited setting): by its id, or by its
// display name, which settings held before ids. A display name that is not ASCII is also found when its UTF-8 bytes
// were read back as Latin-1, as Qt 5 reads a settings file that Qt 6 wrote.
const KeymapDef* find_keymap(const QString& stored);

// Every row of every language must name a keycode that `is_known` accepts; the first that does not fails with
// "Misconfigured - cannot find QMK keycode <name>".
void check_keymaps(const std::function<bool(const QString&)>& is_known);

} // namespace kelo
