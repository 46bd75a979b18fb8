// QMK's current keycode names (its keycode table of July 2026, copied in
// tests/data) on keyboards of the 2022 numbering: each name is taken, each
// number shown by a name, and the names the program used before stay.

#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_search.h"
#include "core/util/error.h"
#include "registry_fixture.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QStringList>

#include <map>

namespace kelo {
namespace {

struct QmkEntry {
    QString name;
    int number;
};

std::vector<QmkEntry> qmk_table()
{
    const QByteArray data = test::read_data(QStringLiteral("qmk-keycodes-2026.json"));
    const auto document = nlohmann::json::parse(data.constData(), data.constData() + data.size());
    std::vector<QmkEntry> entries;
    for (const auto& entry : document.at("keycodes")) {
        bool ok = false;
        const int number = QString::fromStdString(entry.at("value").get<std::string>()).toInt(&ok, 16);
        EXPECT_TRUE(ok) << entry.dump();
        entries.push_back({QString::fromStdString(entry.at("name").get<std::string>()), number});
    }
    return entries;
}

class QmkKeycodeNames : public test::RegistryTest {
protected:
    // A small generation-6 keyboard: few layers and macros, no MIDI, the
    // default user keycodes, so most of QMK's numbers have no entry of the
    // keyboard's own.
    static void open_small_keyboard() { open_keyboard(6, 2, 4); }
};

TEST_F(QmkKeycodeNames, TheWholeTableHasItsExpectedSize)
{
    const std::vector<QmkEntry> entries = qmk_table();
    QSet<int> numbers;
    for (const QmkEntry& e : entries)
        numbers.insert(e.number);
    EXPECT_EQ(entries.size(), 1361u);
    EXPECT_EQ(numbers.size(), 736);
}

TEST_F(QmkKeycodeNames, EveryNameIsTakenAsItsNumber)
{
    for (const bool small : {true, false}) {
        if (small)
            open_small_keyboard();
        else
            open_keyboard(6, 16, 32, 8, nullptr, QStringLiteral("advanced"));
        for (const QmkEntry& e : qmk_table()) {
            int number = -1;
            try {
                number = Keycode::deserialize(e.name, true);
            } catch (const Error& error) {
                ADD_FAILURE() << e.name.toStdString() << ": " << error.message().toStdString();
                continue;
            }
            EXPECT_EQ(number, e.number) << e.name.toStdString() << " small " << small;
            // Inside an expression too.
            EXPECT_EQ(Keycode::deserialize(QStringLiteral("(%1)").arg(e.name), true), e.number) << e.name.toStdString();
        }
    }
}

TEST_F(QmkKeycodeNames, EveryNumberIsShownByANameWithALabelAndTooltip)
{
    open_small_keyboard();
    for (const QmkEntry& e : qmk_table()) {
        const QString name = Keycode::serialize(e.number);
        ASSERT_FALSE(name.startsWith(QLatin1String("0x"))) << e.name.toStdString();
        // The name shown is one QMK or the program knows for that number, and
        // comes back as that number.
        EXPECT_EQ(Keycode::deserialize(name, true), e.number) << name.toStdString();
        // KC_NO alone is drawn as a blank key.
        EXPECT_EQ(Keycode::label(name).isEmpty(), name == QLatin1String("KC_NO")) << name.toStdString();
        ASSERT_TRUE(Keycode::tooltip(name).has_value()) << name.toStdString();
        EXPECT_TRUE(Keycode::tooltip(name)->startsWith(name)) << name.toStdString();
    }
}

// The names generation 6 gave before QMK's table joined stay the names shown
// and kept in layout files (numbers as `kelo-cli keycode --generation 6
// --layers 4 --macros 16 --tap-dances 4 --midi advanced` named them).
TEST_F(QmkKeycodeNames, NamesShownBeforeStayTheSame)
{
    open_keyboard(6, 4, 16, 4, nullptr, QStringLiteral("advanced"));
    const QStringList lines = QString::fromUtf8(test::read_data(QStringLiteral("keycode-names-generation6.txt")))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 700);
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        ASSERT_EQ(fields.size(), 2) << line.toStdString();
        const int number = fields[0].toInt(nullptr, 16);
        EXPECT_EQ(Keycode::serialize(number), fields[1]) << line.toStdString();
        EXPECT_EQ(Keycode::deserialize(fields[1], true), number) << line.toStdString();
    }
}

// Keys QMK named after the program's tables were written: what they show and
// where the picker offers them.
TEST_F(QmkKeycodeNames, NewKeycodesHaveTheirPlaceAndWords)
{
    open_small_keyboard();
    const KeycodeRegistry& r = keycode_registry();
    const auto in = [](const KeycodeList& group, const QString& name) {
        return std::any_of(group.begin(), group.end(), [&](const KeycodePtr& k) { return k->qmk_id() == name; });
    };
    const struct {
        int number;
        const char* name;
        const char* label;
        const KeycodeList* group;
    } cases[] = {
        {0x7C73, "CW_TOGG", "Caps\nWord", &r.KEYCODES_QUANTUM},
        {0x7C79, "QK_REP", "Repeat", &r.KEYCODES_QUANTUM},
        {0x7C7B, "QK_LLCK", "Layer\nLock", &r.KEYCODES_QUANTUM},
        {0x7C58, "QK_LEAD", "Leader", &r.KEYCODES_QUANTUM},
        {0x56F0, "SH_TOGG", "Swap\nHands\nTogg", &r.KEYCODES_QUANTUM},
        {0x7786, "OU_BT", "Out\nBT", &r.KEYCODES_QUANTUM},
        {0x7793, "BT_PRF1", "BT\nProf 1", &r.KEYCODES_QUANTUM},
        {0x7812, "LM_TOGG", "LEDM\nTogg", &r.KEYCODES_BACKLIGHT},
        {0x00D6, "MS_BTN6", "Mouse\n6", &r.KEYCODES_MEDIA},
        {0x7401, "JS_1", "Joy Btn\n1", &r.KEYCODES_HIDDEN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Keycode::serialize(c.number), c.name) << c.number;
        EXPECT_EQ(Keycode::label(c.name), c.label) << c.name;
        EXPECT_TRUE(in(*c.group, c.name)) << c.name;
    }
    // Layer-mods of the keyboard's layers are named by their expression.
    EXPECT_EQ(Keycode::serialize(0x5022), "LM(1, MOD_LSFT)");
    EXPECT_EQ(Keycode::label(QStringLiteral("LM(1, MOD_LSFT)")), "LM 1\nLSft");
    EXPECT_TRUE(Keycode::tooltip(QStringLiteral("LM(1, MOD_LSFT)")).has_value());
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("LM(1, MOD_LSFT)"), true), 0x5022);
    EXPECT_EQ(Keycode::serialize(0x5033), "LM(1, MOD_RCTL|MOD_RSFT)");
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("LM(0,MOD_LCTL)"), true), 0x5001);
    // Layer 3 is not on this two-layer keyboard.
    EXPECT_EQ(Keycode::serialize(0x5062), "0x5062");
    // A number the program named already keeps its name; QMK's are aliases.
    EXPECT_EQ(Keycode::serialize(Keycode::deserialize(QStringLiteral("QK_BOOT"), true)), "RESET");
    EXPECT_EQ(Keycode::serialize(Keycode::deserialize(QStringLiteral("UG_TOGG"), true)), "RGB_TOG");
    // Fn1(Fn3) is offered from four layers on; below, QMK's name shows it.
    EXPECT_EQ(Keycode::serialize(Keycode::deserialize(QStringLiteral("TL_LOWR"), true)), "TL_LOWR");
    EXPECT_EQ(Keycode::serialize(Keycode::deserialize(QStringLiteral("MS_UP"), true)), "KC_MS_U");
    // Search finds an old entry by its new name.
    const KeycodeList found = search_keycodes(QStringLiteral("QK_BOOT"), keycode_filter_any);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front()->qmk_id(), "RESET");
}

// Generation 5 keeps its own numbers and names: QMK's current names are not
// its names, and what it shows does not change.
TEST_F(QmkKeycodeNames, GenerationFiveKeepsItsOwnTable)
{
    open_keyboard(5, 4);
    for (const char* name : {"CW_TOGG", "QK_BOOT", "UG_TOGG", "MS_BTN1", "QK_LLCK"})
        EXPECT_THROW(Keycode::deserialize(QLatin1String(name), true), Error) << name;
    EXPECT_EQ(Keycode::serialize(0x5C00), "RESET");
    EXPECT_EQ(Keycode::serialize(0x7C73), "0x7c73");
}

} // namespace
} // namespace kelo
