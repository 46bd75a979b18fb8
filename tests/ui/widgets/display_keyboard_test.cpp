/*
 * Checks the picker keyboards at two levels: the plain list of keycodes behind a keyboard name,
 * and the buttons a built DisplayKeyboard places in its grid. The list tests compare whole
 * keyboards with each other, so the sizes of one family must stay consistent when a key is added
 * or moved. The grid test then turns positions in key units into grid cells, and the last test
 * covers a name that does not exist.
 */
#include "ui/widgets/display_keyboard.h"

#include "core/keycodes/keycode.h"
#include "picker_test_support.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QSet>

namespace kelo {
namespace {

class DisplayKeyboardTest : public ::testing::Test {
protected:
    test::PickerState state;
};

// Works on its own copy and keeps the order of what remains. removeOne takes out the first match
// and ignores a key that is not there.
QStringList without(QStringList keys, const QStringList& dropped)
{
    for (const QString& key : dropped)
        keys.removeOne(key);
    return keys;
}

const QStringList KEYPAD = {"KC_NUMLOCK",  "KC_KP_SLASH", "KC_KP_ASTERISK", "KC_KP_MINUS", "KC_KP_7",
                            "KC_KP_8",     "KC_KP_9",     "KC_KP_PLUS",     "KC_KP_4",     "KC_KP_5",
                            "KC_KP_6",     "KC_KP_COMMA", "KC_KP_1",        "KC_KP_2",     "KC_KP_3",
                            "KC_KP_EQUAL", "KC_KP_0",     "KC_KP_DOT",      "KC_KP_ENTER"};
const QStringList NAVIGATION = {"KC_PSCREEN", "KC_SCROLLLOCK", "KC_PAUSE", "KC_INSERT", "KC_HOME",
                                "KC_PGUP",    "KC_DELETE",     "KC_END",   "KC_PGDOWN", "KC_UP",
                                "KC_LEFT",    "KC_DOWN",       "KC_RIGHT"};

TEST_F(DisplayKeyboardTest, EveryPickerKeyboardNamesKnownKeycodesOnce)
{
    struct Case {
        const char* name;
        int keys;
    };
    // The totals fit the two lists above: 106 - 19 keypad keys = 87, and 87 - 13 navigation keys =
    // 74; for ISO 112, 93 and 80.
    for (const Case& c : {Case{"ansi_100", 106}, Case{"ansi_80", 87}, Case{"ansi_70", 74}, Case{"iso_100", 112},
                          Case{"iso_80", 93}, Case{"iso_70", 80}, Case{"mods", 62}, Case{"mods_narrow", 62}}) {
        const QStringList keys = display_keyboard_keycodes(c.name);
        EXPECT_EQ(keys.size(), c.keys) << c.name;
        // A repeated keycode collapses in the set, so its size falls below the expected count.
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), c.keys) << c.name << ": a key twice";
        for (const QString& key : keys)
            EXPECT_NE(Keycode::find_by_qmk_id(key), nullptr) << c.name << ": " << key.toStdString();
    }
}

TEST_F(DisplayKeyboardTest, SmallerKeyboardsLeaveOutTheKeypadAndTheNavigationBlock)
{
    for (const char* family : {"ansi", "iso"}) {
        const QString prefix = QString::fromLatin1(family);
        const QStringList full = display_keyboard_keycodes(prefix + "_100");
        // List comparison is sensitive to order, so the remaining keys must also come in the same
        // sequence as on the full keyboard.
        EXPECT_EQ(display_keyboard_keycodes(prefix + "_80"), without(full, KEYPAD)) << family;
        EXPECT_EQ(display_keyboard_keycodes(prefix + "_70"), without(without(full, KEYPAD), NAVIGATION)) << family;
    }
    const QStringList mods = display_keyboard_keycodes("mods");
    const QStringList narrow = display_keyboard_keycodes("mods_narrow");
    // Compared as sets, because the two arrangements may list the same keys in a different order.
    EXPECT_EQ(QSet<QString>(mods.begin(), mods.end()), QSet<QString>(narrow.begin(), narrow.end()));
}

TEST_F(DisplayKeyboardTest, KeysTakeFourGridCellsPerKeyUnit)
{
    DisplayKeyboard keyboard("iso_100");
    auto* grid = qobject_cast<QGridLayout*>(keyboard.layout());
    ASSERT_NE(grid, nullptr);
    auto cell_of = [&](const char* qmk_id) {
        for (SquareButton* button : keyboard.buttons()) {
            if (button->keycode()->qmk_id() == qmk_id) {
                int row = 0, col = 0, rows = 0, cols = 0;
                grid->getItemPosition(grid->indexOf(button), &row, &col, &rows, &cols);
                return QRect(col, row, cols, rows);
            }
        }
        // An empty rectangle matches none of the expected ones, so a missing key fails the
        // comparison.
        return QRect();
    };
    // x, y, width, height in cells: the escape key, the ISO enter (1.25 × 2 at 13.75, 2.25), the space bar
    // (2.5 wide at 5, 5.25), the keypad 0 (2 wide).
    EXPECT_EQ(cell_of("KC_ESCAPE"), QRect(0, 0, 4, 4));
    // Each unit value is multiplied by four: 13.75 gives column 55, 2.25 gives row 9, and 1.25 × 2
    // gives 5 × 8 cells. Quarter units are therefore the finest step the grid can hold.
    EXPECT_EQ(cell_of("KC_ENTER"), QRect(55, 9, 5, 8));
    EXPECT_EQ(cell_of("KC_SPACE"), QRect(20, 21, 10, 4));
    EXPECT_EQ(cell_of("KC_KP_0"), QRect(74, 21, 8, 4));
    EXPECT_EQ(keyboard.buttons().front()->text(), "Esc");
    EXPECT_EQ(keyboard.buttons().front()->toolTip(), "KC_ESCAPE");
}

TEST_F(DisplayKeyboardTest, AnUnknownKeyboardIsRefusedWithAMessage)
{
    try {
        DisplayKeyboard keyboard("ansi_55");
        FAIL() << "no such keyboard";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Misconfigured - no picker keyboard named ansi_55");
    }
}

} // namespace
} // namespace kelo
