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
    KeymapDef{"QWERTY", {}},
    KeymapDef{"Brazilian (QWERTY)", KEYMAP_BRAZILIAN},
    KeymapDef{"Canadian CSA (QWERTY)", KEYMAP_CANADIAN_CSA},
    KeymapDef{"Colemak", KEYMAP_COLEMAK},
    KeymapDef{"Croatian (QWERTZ)", KEYMAP_CROATIAN},
    KeymapDef{"Danish (QWERTY)", KEYMAP_DANISH},
    KeymapDef{"EurKey (QWERTY)", KEYMAP_EURKEY},
    KeymapDef{"French (AZERTY)", KEYMAP_FRENCH_AZERTY},
    KeymapDef{"French (MAC)", KEYMAP_FRENCH_MAC},
    KeymapDef{"German (QWERTZ)", KEYMAP_GERMAN},
    KeymapDef{"Hebrew (Standard)", KEYMAP_HEBREW},
    KeymapDef{"Hungarian (QWERTZ)", KEYMAP_HUNGARIAN},
    KeymapDef{"Italian (QWERTY)", KEYMAP_ITALIAN},
    KeymapDef{"Japanese (QWERTY)", KEYMAP_JAPANESE},
    KeymapDef{"Latin American (QWERTY)", KEYMAP_LATIN_AMERICAN},
    KeymapDef{"Norwegian (QWERTY)", KEYMAP_NORWEGIAN},
    KeymapDef{"Portuguese (QWERTY)", KEYMAP_PORTUGUESE},
    KeymapDef{"Russian (ЙЦУКЕН)", KEYMAP_RUSSIAN},
    KeymapDef{"Slovak (QWERTY)", KEYMAP_SLOVAK},
    KeymapDef{"Spanish (QWERTY)", KEYMAP_SPANISH},
    KeymapDef{"Spanish (Dvorak)", KEYMAP_SPANISH_DVORAK},
    KeymapDef{"Swedish (QWERTY)", KEYMAP_SWEDISH},
    KeymapDef{"Swedish (SWERTY)", KEYMAP_SWEDISH_SWERTY},
    KeymapDef{"Swiss (QWERTZ)", KEYMAP_SWISS},
    KeymapDef{"Turkish (QWERTY)", KEYMAP_TURKISH},
    KeymapDef{"Ukrainian (ЙЦУКЕН)", KEYMAP_UKRAINIAN},
    KeymapDef{"US - International (QWERTY)", KEYMAP_US_INTERNATIONAL},
};

// A language's rows as a lookup table: QMK name -> label.
using KeymapOverride = QHash<QString, QString>;

KeymapOverride keymap_override(const KeymapDef& keymap);

// The language of that name, or null when there is none (an old or hand-edited setting).
const KeymapDef* find_keymap(const QString& name);

// Every row of every language must name a keycode that `is_known` accepts; the first that does not fails with
// "Misconfigured - cannot find QMK keycode <name>".
void check_keymaps(const std::function<bool(const QString&)>& is_known);

} // namespace kelo
