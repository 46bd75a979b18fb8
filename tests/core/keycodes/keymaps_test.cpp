#include "core/keycodes/keymaps.h"

#include "core/keycodes/keycode.h"
#include "core/util/error.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <set>
#include <string_view>

namespace kelo {
namespace {

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Menu order of the languages.
const char* const EXPECTED_KEYMAPS[] = {
    "QWERTY",
    "Brazilian (QWERTY)",
    "Canadian CSA (QWERTY)",
    "Colemak",
    "Croatian (QWERTZ)",
    "Danish (QWERTY)",
    "EurKey (QWERTY)",
    "French (AZERTY)",
    "French (MAC)",
    "German (QWERTZ)",
    "Hebrew (Standard)",
    "Hungarian (QWERTZ)",
    "Italian (QWERTY)",
    "Japanese (QWERTY)",
    "Latin American (QWERTY)",
    "Norwegian (QWERTY)",
    "Portuguese (QWERTY)",
    "Russian (ЙЦУКЕН)",
    "Slovak (QWERTY)",
    "Spanish (QWERTY)",
    "Spanish (Dvorak)",
    "Swedish (QWERTY)",
    "Swedish (SWERTY)",
    "Swiss (QWERTZ)",
    "Turkish (QWERTY)",
    "Ukrainian (ЙЦУКЕН)",
    "US - International (QWERTY)",
};

TEST(Keymaps, EveryLanguageInMenuOrder)
{
    ASSERT_EQ(KEYMAPS.size(), std::size(EXPECTED_KEYMAPS));
    for (size_t i = 0; i < KEYMAPS.size(); ++i)
        EXPECT_EQ(qs(KEYMAPS[i].name), QString::fromUtf8(EXPECTED_KEYMAPS[i]));
}

// A language relabels keys, and each of its rows changes what its key shows: a row that repeats the US label (as the
// seven letters of US International without an AltGr character would) is a row for nothing.
TEST(Keymaps, EveryRowChangesTheLabelOfItsKey)
{
    ASSERT_EQ(Keycode::label(QStringLiteral("KC_Y")), QStringLiteral("Y")) << "the US label a row is compared with";
    for (const KeymapDef& keymap : KEYMAPS) {
        SCOPED_TRACE(qs(keymap.name).toStdString());
        if (&keymap == &KEYMAPS.front()) {
            EXPECT_TRUE(keymap.rows.empty()) << "the US labels themselves";
            continue;
        }
        EXPECT_FALSE(keymap.rows.empty());
        for (const KeymapRow& row : keymap.rows)
            EXPECT_NE(qs(row.label), Keycode::label(qs(row.qmk_id))) << row.qmk_id;
    }
}

// The names a language table may use: keys of the main block, a few keypad and ISO/JIS keys, the shifted symbols and
// the right Alt key with the masked keycodes built on it.
QSet<QString> allowed_names()
{
    QSet<QString> names;
    for (char c = 'A'; c <= 'Z'; ++c)
        names.insert(QStringLiteral("KC_") + QChar(c));
    for (int digit = 0; digit <= 9; ++digit) {
        names.insert(QStringLiteral("KC_%1").arg(digit));
        names.insert(QStringLiteral("KC_KP_%1").arg(digit));
    }
    const QStringList others = {
        "KC_GRAVE",    "KC_MINUS",    "KC_EQUAL", "KC_LBRACKET", "KC_RBRACKET",   "KC_BSLASH",       "KC_SCOLON",
        "KC_QUOTE",    "KC_COMMA",    "KC_DOT",   "KC_SLASH",    "KC_NONUS_HASH", "KC_NONUS_BSLASH", "KC_RO",
        "KC_KP_COMMA", "KC_KP_DOT",   "KC_SPACE", "KC_BSPACE",   "KC_KP_SLASH",   "KC_KP_ASTERISK",  "KC_KP_MINUS",
        "KC_KP_PLUS",  "KC_KP_EQUAL", "KC_TILD",  "KC_EXLM",     "KC_AT",         "KC_HASH",         "KC_DLR",
        "KC_PERC",     "KC_CIRC",     "KC_AMPR",  "KC_ASTR",     "KC_LPRN",       "KC_RPRN",         "KC_UNDS",
        "KC_PLUS",     "KC_LCBR",     "KC_RCBR",  "KC_PIPE",     "KC_COLN",       "KC_DQUO",         "KC_LT",
        "KC_GT",       "KC_QUES",     "KC_RALT",  "RALT(kc)",    "RALT_T(kc)",
    };
    for (const QString& name : others)
        names.insert(name);
    return names;
}

TEST(Keymaps, RowsUseOnlyMainBlockShiftedAndAltGrNamesOnce)
{
    const QSet<QString> allowed = allowed_names();
    for (const KeymapDef& keymap : KEYMAPS) {
        SCOPED_TRACE(qs(keymap.name).toStdString());
        QSet<QString> seen;
        for (const KeymapRow& row : keymap.rows) {
            const QString name = qs(row.qmk_id);
            EXPECT_TRUE(allowed.contains(name)) << name.toStdString();
            EXPECT_FALSE(seen.contains(name)) << "twice: " << name.toStdString();
            seen.insert(name);
        }
    }
}

// One or two lines; AltGr characters stand four blanks after the character of their level, and nothing else is
// padded.
TEST(Keymaps, LabelsFollowTheLegendFormat)
{
    for (const KeymapDef& keymap : KEYMAPS) {
        for (const KeymapRow& row : keymap.rows) {
            const QString label = qs(row.label);
            SCOPED_TRACE(qs(keymap.name).toStdString() + " " + std::string(row.qmk_id));
            const QStringList lines = label.split('\n');
            ASSERT_LE(lines.size(), 2);
            for (const QString& line : lines) {
                ASSERT_FALSE(line.isEmpty());
                EXPECT_EQ(line, line.trimmed());
                const QStringList levels = line.split(QStringLiteral("    "));
                ASSERT_LE(levels.size(), 2);
                for (const QString& level : levels) {
                    EXPECT_FALSE(level.isEmpty());
                    EXPECT_FALSE(level.contains(' ')) << label.toStdString();
                }
            }
        }
    }
}

// The three right-Alt rows are the same wherever AltGr has a layer worth naming.
TEST(Keymaps, AltGrRowsStandInTheLanguagesWithAnAltGrLayer)
{
    const QSet<QString> with_altgr = {
        "Danish (QWERTY)", "EurKey (QWERTY)",  "Italian (QWERTY)", "Norwegian (QWERTY)",
        "Slovak (QWERTY)", "Swedish (QWERTY)", "Swiss (QWERTZ)",   "US - International (QWERTY)"};
    for (const KeymapDef& keymap : KEYMAPS) {
        const KeymapOverride table = keymap_override(keymap);
        SCOPED_TRACE(qs(keymap.name).toStdString());
        if (with_altgr.contains(qs(keymap.name))) {
            EXPECT_EQ(table.value("KC_RALT"), "AltGr");
            EXPECT_EQ(table.value("RALT(kc)"), "AltGr\n(kc)");
            EXPECT_EQ(table.value("RALT_T(kc)"), "AltGr_T\n(kc)");
        } else {
            EXPECT_FALSE(table.contains("KC_RALT"));
            EXPECT_FALSE(table.contains("RALT(kc)"));
            EXPECT_FALSE(table.contains("RALT_T(kc)"));
        }
    }
}

struct Spot {
    const char* keymap;
    const char* qmk_id;
    const char* label; // nullptr: the language has no row for it
};

// What well-known keys read under several languages.
const Spot SPOTS[] = {
    // German: Z and Y swap, ß on the minus key, umlauts as single legends.
    {"German (QWERTZ)", "KC_Y", "Z"},
    {"German (QWERTZ)", "KC_Z", "Y"},
    {"German (QWERTZ)", "KC_MINUS", "?\nß"},
    {"German (QWERTZ)", "KC_2", "\"\n2"},
    {"German (QWERTZ)", "KC_QUOTE", "Ä"},
    {"German (QWERTZ)", "KC_1", nullptr},
    // French AZERTY: symbols alone, digits with Shift; A/Q and Z/W swap; M sits right of L.
    {"French (AZERTY)", "KC_1", "1\n&"},
    {"French (AZERTY)", "KC_2", "2\né"},
    {"French (AZERTY)", "KC_0", "0\nà"},
    {"French (AZERTY)", "KC_GRAVE", "²"},
    {"French (AZERTY)", "KC_Q", "A"},
    {"French (AZERTY)", "KC_W", "Z"},
    {"French (AZERTY)", "KC_SCOLON", "M"},
    {"French (AZERTY)", "KC_M", "?\n,"},
    {"French (AZERTY)", "KC_EQUAL", nullptr},
    {"French (MAC)", "KC_8", "8\n!"},
    {"French (MAC)", "KC_EQUAL", "_\n-"},
    // Nordic letters and symbols, with AltGr characters after four blanks.
    {"Danish (QWERTY)", "KC_SCOLON", "Æ"},
    {"Danish (QWERTY)", "KC_QUOTE", "Ø"},
    {"Danish (QWERTY)", "KC_AT", "\""},
    {"Danish (QWERTY)", "KC_7", "/\n7    {"},
    {"Danish (QWERTY)", "KC_NONUS_BSLASH", ">\n<    \\"},
    {"Norwegian (QWERTY)", "KC_SCOLON", "Ø"},
    {"Norwegian (QWERTY)", "KC_QUOTE", "Æ"},
    {"Norwegian (QWERTY)", "KC_EQUAL", "`\n\\    ´"},
    {"Swedish (QWERTY)", "KC_SCOLON", "Ö"},
    {"Swedish (QWERTY)", "KC_LBRACKET", "Å"},
    {"Swedish (QWERTY)", "KC_PIPE", "*"},
    {"Swiss (QWERTZ)", "KC_LBRACKET", "è\nü    ["},
    {"Swiss (QWERTZ)", "KC_4", "ç\n4"},
    // Non-Latin letters.
    {"Russian (ЙЦУКЕН)", "KC_Q", "Й"},
    {"Russian (ЙЦУКЕН)", "KC_GRAVE", "Ё"},
    {"Russian (ЙЦУКЕН)", "KC_3", "№\n3"},
    {"Russian (ЙЦУКЕН)", "KC_SLASH", ",\n."},
    {"Ukrainian (ЙЦУКЕН)", "KC_S", "І"},
    {"Ukrainian (ЙЦУКЕН)", "KC_RBRACKET", "Ї"},
    {"Hebrew (Standard)", "KC_E", "E\nק"},
    {"Hebrew (Standard)", "KC_LPRN", ")"},
    {"Japanese (QWERTY)", "KC_LBRACKET", "`\n@"},
    {"Japanese (QWERTY)", "KC_QUOTE", "*\n:"},
    // Others.
    {"Canadian CSA (QWERTY)", "KC_7", "&\n7    {"},
    {"Colemak", "KC_E", "F"},
    {"Colemak", "KC_SCOLON", "O"},
    {"Brazilian (QWERTY)", "KC_SCOLON", "Ç"},
    {"Brazilian (QWERTY)", "KC_KP_DOT", ","},
    {"Spanish (QWERTY)", "KC_SCOLON", "Ñ"},
    {"Turkish (QWERTY)", "KC_I", "I\nı"},
    {"Turkish (QWERTY)", "KC_QUOTE", "İ\ni"},
    {"EurKey (QWERTY)", "KC_Q", "Q    æ"},
    {"EurKey (QWERTY)", "KC_5", "%    ¢\n5    €"},
    {"US - International (QWERTY)", "KC_S", "S    ß"},
    {"US - International (QWERTY)", "KC_F", nullptr},
    {"QWERTY", "KC_A", nullptr},
};

TEST(Keymaps, SpotLabels)
{
    for (const Spot& spot : SPOTS) {
        SCOPED_TRACE(std::string(spot.keymap) + " " + spot.qmk_id);
        const KeymapDef* keymap = find_keymap(QString::fromUtf8(spot.keymap));
        ASSERT_NE(keymap, nullptr);
        const KeymapOverride table = keymap_override(*keymap);
        if (spot.label)
            EXPECT_EQ(table.value(spot.qmk_id).toStdString(), spot.label);
        else
            EXPECT_FALSE(table.contains(spot.qmk_id));
    }
}

// The two tables that are known whole, row for row.
TEST(Keymaps, ColemakAndGermanAreExactlyTheirKnownTables)
{
    const std::vector<std::pair<const char*, const char*>> colemak = {
        {"KC_E", "F"}, {"KC_R", "P"}, {"KC_T", "G"}, {"KC_Y", "J"},      {"KC_U", "L"}, {"KC_I", "U"},
        {"KC_O", "Y"}, {"KC_P", ";"}, {"KC_S", "R"}, {"KC_D", "S"},      {"KC_F", "T"}, {"KC_G", "D"},
        {"KC_J", "N"}, {"KC_K", "E"}, {"KC_L", "I"}, {"KC_SCOLON", "O"}, {"KC_N", "K"},
    };
    const std::vector<std::pair<const char*, const char*>> german = {
        {"KC_GRAVE", "°\n^"},
        {"KC_2", "\"\n2"},
        {"KC_3", "§\n3"},
        {"KC_6", "&\n6"},
        {"KC_7", "/\n7"},
        {"KC_8", "(\n8"},
        {"KC_9", ")\n9"},
        {"KC_0", "=\n0"},
        {"KC_MINUS", "?\nß"},
        {"KC_EQUAL", "`\n´"},
        {"KC_Y", "Z"},
        {"KC_LBRACKET", "Ü"},
        {"KC_RBRACKET", "*\n+"},
        {"KC_SCOLON", "Ö"},
        {"KC_QUOTE", "Ä"},
        {"KC_NONUS_HASH", "'\n#"},
        {"KC_NONUS_BSLASH", ">\n<"},
        {"KC_Z", "Y"},
        {"KC_COMMA", ";\n,"},
        {"KC_DOT", ":\n."},
        {"KC_SLASH", "_\n-"},
    };
    for (const auto& [name, rows] : {std::pair{"Colemak", colemak}, std::pair{"German (QWERTZ)", german}}) {
        SCOPED_TRACE(name);
        const KeymapDef* keymap = find_keymap(QString::fromUtf8(name));
        ASSERT_NE(keymap, nullptr);
        ASSERT_EQ(keymap->rows.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(qs(keymap->rows[i].qmk_id), QString::fromUtf8(rows[i].first));
            EXPECT_EQ(qs(keymap->rows[i].label), QString::fromUtf8(rows[i].second));
        }
    }
}

// A shifted-symbol keycode types what Shift and its base key type, so its row must agree with the upper legend of the
// base key's row; where the table has no row for the base key, the key keeps its US legend, and so must the symbol.
TEST(Keymaps, ShiftedSymbolsAgreeWithTheUpperLegendOfTheirKey)
{
    // Each shifted keycode, its base key and the US upper legend of that key.
    const struct {
        const char* shifted;
        const char* base;
        const char* us;
    } SHIFTED[] = {
        {"KC_TILD", "KC_GRAVE", "~"},  {"KC_EXLM", "KC_1", "!"},        {"KC_AT", "KC_2", "@"},
        {"KC_HASH", "KC_3", "#"},      {"KC_DLR", "KC_4", "$"},         {"KC_PERC", "KC_5", "%"},
        {"KC_CIRC", "KC_6", "^"},      {"KC_AMPR", "KC_7", "&"},        {"KC_ASTR", "KC_8", "*"},
        {"KC_LPRN", "KC_9", "("},      {"KC_RPRN", "KC_0", ")"},        {"KC_UNDS", "KC_MINUS", "_"},
        {"KC_PLUS", "KC_EQUAL", "+"},  {"KC_LCBR", "KC_LBRACKET", "{"}, {"KC_RCBR", "KC_RBRACKET", "}"},
        {"KC_PIPE", "KC_BSLASH", "|"}, {"KC_COLN", "KC_SCOLON", ":"},   {"KC_DQUO", "KC_QUOTE", "\""},
        {"KC_LT", "KC_COMMA", "<"},    {"KC_GT", "KC_DOT", ">"},        {"KC_QUES", "KC_SLASH", "?"},
    };
    for (const KeymapDef& keymap : KEYMAPS) {
        const KeymapOverride table = keymap_override(keymap);
        SCOPED_TRACE(qs(keymap.name).toStdString());
        for (const auto& s : SHIFTED) {
            if (!table.contains(s.shifted))
                continue;
            // The Shift level of the upper line, before any AltGr character.
            QString upper = QString::fromUtf8(s.us);
            if (table.contains(s.base)) {
                const QStringList lines = table.value(s.base).split('\n');
                if (lines.size() != 2)
                    continue;
                upper = lines[0].section(QStringLiteral("    "), 0, 0);
            }
            EXPECT_EQ(table.value(s.shifted).section(QStringLiteral("    "), 0, 0).toStdString(), upper.toStdString())
                << s.shifted << " against " << s.base;
        }
    }
}

TEST(Keymaps, FindKeymapByStoredName)
{
    const KeymapDef* german = find_keymap("German (QWERTZ)");
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german, &KEYMAPS[9]);
    EXPECT_EQ(keymap_override(*german).size(), 21);
    EXPECT_EQ(find_keymap("QWERTY"), &KEYMAPS[0]);
    EXPECT_TRUE(keymap_override(KEYMAPS[0]).isEmpty());
    EXPECT_EQ(find_keymap("German"), nullptr);
    EXPECT_EQ(find_keymap(""), nullptr);
}

TEST(Keymaps, FindKeymapByIdAndByTheNameOlderSettingsHold)
{
    const KeymapDef* russian = find_keymap(QStringLiteral("russian"));
    ASSERT_NE(russian, nullptr);
    EXPECT_EQ(std::string(russian->name), "Russian (ЙЦУКЕН)");
    EXPECT_EQ(find_keymap(QStringLiteral("Russian (ЙЦУКЕН)")), russian);
    // The name's UTF-8 bytes read back as Latin-1 characters.
    EXPECT_EQ(find_keymap(QString::fromLatin1("Russian (\xd0\x99\xd0\xa6\xd0\xa3\xd0\x9a\xd0\x95\xd0\x9d)")), russian);
    EXPECT_EQ(find_keymap(QStringLiteral("us-international")), &KEYMAPS.back());
    EXPECT_EQ(find_keymap(QStringLiteral("Russian")), nullptr);
    EXPECT_EQ(find_keymap(QStringLiteral("RUSSIAN")), nullptr);
}

TEST(Keymaps, IdsAreDistinctPrintableAscii)
{
    std::set<std::string_view> seen;
    for (const KeymapDef& keymap : KEYMAPS) {
        EXPECT_TRUE(seen.insert(keymap.id).second) << keymap.id;
        EXPECT_FALSE(keymap.id.empty());
        for (const char c : keymap.id)
            EXPECT_TRUE(c > ' ' && c < 0x7f) << keymap.id;
        for (const KeymapDef& other : KEYMAPS)
            EXPECT_NE(keymap.id, other.name) << "an id that is another language's name reads ambiguously";
    }
}

TEST(Keymaps, CheckNamesTheFirstUnknownKeycode)
{
    EXPECT_NO_THROW(check_keymaps([](const QString&) { return true; }));

    // Tables are checked in menu order, rows in table order: Brazilian's first row comes first.
    try {
        check_keymaps([](const QString&) { return false; });
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Misconfigured - cannot find QMK keycode KC_GRAVE");
    }
    try {
        check_keymaps([](const QString& name) { return name != "RALT_T(kc)"; });
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Misconfigured - cannot find QMK keycode RALT_T(kc)");
    }
}

} // namespace
} // namespace kelo
