/*
 * Turns the compiled-in language tables into Qt lookups, finds the language a stored setting
 * names, and checks the tables' keycode names against a caller's predicate. All text passes
 * through one UTF-8 conversion.
 */
#include "core/keycodes/keymaps.h"

#include "core/util/error.h"

namespace kelo {

namespace {

QString to_qstring(std::string_view text)
{
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

KeymapOverride keymap_override(const KeymapDef& keymap)
{
    KeymapOverride table;
    table.reserve(static_cast<int>(keymap.rows.size()));
    // A repeated qmk_id keeps its last label; QWERTY, without rows, gives an empty table.
    for (const KeymapRow& row : keymap.rows)
        table.insert(to_qstring(row.qmk_id), to_qstring(row.label));
    return table;
}

const KeymapDef* find_keymap(const QString& stored)
{
    for (const KeymapDef& keymap : KEYMAPS) {
        const QString name = to_qstring(keymap.name);
        // Misread as Latin-1, "Russian (ЙЦУКЕН)" grows from 16 to 22 characters, as each Cyrillic
        // letter is two UTF-8 bytes.
        if (to_qstring(keymap.id) == stored || name == stored || QString::fromLatin1(name.toUtf8()) == stored)
            return &keymap;
    }
    return nullptr;
}

void check_keymaps(const std::function<bool(const QString&)>& is_known)
{
    for (const KeymapDef& keymap : KEYMAPS) {
        for (const KeymapRow& row : keymap.rows) {
            const QString qmk_id = to_qstring(row.qmk_id);
            if (!is_known(qmk_id))
                throw Error(QStringLiteral("Misconfigured - cannot find QMK keycode %1").arg(qmk_id));
        }
    }
}

} // namespace kelo
