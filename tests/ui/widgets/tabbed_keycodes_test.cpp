/*
 * Tests the keycode picker from a single page up to the whole widget: which tabs a filter and a
 * keyboard give, which alternative a page shows at a width, and what a click reports. A typical
 * test opens a simulated keyboard, which puts its keycode registry in force, and then calls
 * recreate_keycode_buttons so that the picker takes up the new keycodes. The registry and the
 * label override are shared by the whole program, so the fixture resets both around each test.
 * Pages make their widgets when they are first needed, so tests that click first show the picker,
 * select the page and process events.
 */
#include "ui/widgets/tabbed_keycodes.h"

#include "core/keycodes/keycode.h"
#include "core/keycodes/keymaps.h"
#include "picker_test_support.h"
#include "support/log_capture.h"
#include "support/qt_print.h"
#include "ui/widgets/display_keyboard.h"
#include "ui/widgets/filtered_tabbed_keycodes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace kelo {
namespace {

using test::button_for;
using test::tab_labels;

// Before any keyboard has been opened there are no layers, user keycodes or macros.
const QStringList TABS_WITHOUT_KEYBOARD = {"Basic", "ISO/JIS", "Quantum", "Backlight", "App, Media and Mouse"};

class TabbedKeycodesTest : public ::testing::Test {
protected:
    // As a member it is reset before the test body starts and again after the body's pickers and
    // keyboards are gone, so no test sees the registry of the one before.
    test::PickerState state;
};

// Shows a picker page at a given width and lets it lay out.
void show_at_width(QWidget& widget, int width)
{
    widget.resize(width, 600);
    widget.show();
    // A fatal assertion returns only from this helper: the test that called it records the failure
    // and runs on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QApplication::processEvents();
}

TEST_F(TabbedKeycodesTest, TabsPerFilter)
{
    // Both pickers are made while the registry is still the one without a keyboard, so the second
    // half of the test also shows that a rebuild brings in tabs that were not there before.
    FilteredTabbedKeycodes any(keycode_filter_any);
    FilteredTabbedKeycodes masked(keycode_filter_masked);
    EXPECT_EQ(tab_labels(any), TABS_WITHOUT_KEYBOARD);

    // With no MIDI setting and no tap dance entries, neither of those tabs belongs in the lists
    // below.
    test::OpenedKeyboard opened(test::keyboard_options("", 0));
    any.recreate_keycode_buttons();
    masked.recreate_keycode_buttons();
    EXPECT_EQ(tab_labels(any), (QStringList{"Basic", "ISO/JIS", "Layers", "Quantum", "Backlight",
                                            "App, Media and Mouse", "User", "Macro"}));
    // Only basic keycodes fit inside a masked keycode: three categories hold any.
    EXPECT_EQ(tab_labels(masked), (QStringList{"Basic", "ISO/JIS", "App, Media and Mouse"}));
}

TEST_F(TabbedKeycodesTest, MaskedFilterDropsAcl2InGeneration5AndNeverFiltersPickerKeyboards)
{
    FilteredTabbedKeycodes masked(keycode_filter_masked);
    Tab* media = masked.tab("App, Media and Mouse");
    ASSERT_NE(media, nullptr);
    const QStringList names = test::names_of(media->alternatives().front()->keycodes());
    EXPECT_TRUE(names.contains("KC_ACL1"));
    EXPECT_FALSE(names.contains("KC_ACL2")); // number 255: not basic

    // The Quantum page's picker keyboard would still show outer keycodes, but its lists are empty under the
    // filter, so the page is not offered at all; the Basic page's keyboard keeps every key.
    Tab* basic = masked.tab("Basic");
    // The picker is never shown in this test, yet the page must still give its keyboard's width
    // and all 106 buttons when asked.
    AlternativeDisplay* ansi = basic->alternatives().front();
    EXPECT_GT(ansi->required_width(), 0);
    EXPECT_EQ(ansi->keyboard()->buttons().size(), 106u);
}

TEST_F(TabbedKeycodesTest, AnyButtonDoesNotKeepAnEmptyTab)
{
    // A page with an "Any" button whose keycodes are all filtered away holds no keycode buttons, so the picker
    // drops it from the tab bar.
    Tab basic_like(QStringLiteral("Basic"), {{QString(), {&KeycodeRegistry::KEYCODES_BOOT}}}, true);
    // None of the boot keycodes passes the masked filter, so only the "Any" button is left, and
    // that does not count. The second rebuild shows that the same tab gets its keycodes back under
    // a wider filter.
    basic_like.recreate_buttons(keycode_filter_masked);
    EXPECT_FALSE(basic_like.has_buttons());
    basic_like.recreate_buttons(keycode_filter_any);
    EXPECT_TRUE(basic_like.has_buttons());
}

TEST_F(TabbedKeycodesTest, NarrowAndWideTabsChooseTheirAlternative)
{
    // The alternatives stand in order from the widest keyboard to the narrower one, with the plain
    // list last as the fallback for a page too narrow for either.
    Tab tab(QStringLiteral("Basic"),
            {
                {QStringLiteral("ansi_100"), {&KeycodeRegistry::KEYCODES_SPECIAL}},
                {QStringLiteral("ansi_80"), {&KeycodeRegistry::KEYCODES_SPECIAL}},
                {QString(), {&KeycodeRegistry::KEYCODES_BASIC}},
            },
            true);
    tab.recreate_buttons(keycode_filter_any);
    show_at_width(tab, 300);
    ASSERT_NE(tab.current_alternative(), nullptr);
    EXPECT_EQ(tab.current_alternative(), tab.alternatives().back()) << "a narrow page shows the plain list";

    // The limits are read from the alternatives and not written as numbers, since they may differ
    // with the font and style the test runs under.
    const int wide = tab.alternatives()[0]->required_width();
    const int middle = tab.alternatives()[1]->required_width();
    ASSERT_GT(wide, middle);
    const int scroll_bar = tab.verticalScrollBar()->width();

    // `expected` is an index into the alternatives. If the middle keyboard needs 700 pixels and
    // the scroll bar takes 15, a page of 715 leaves exactly 700 and still shows the list (2),
    // while 716 shows the middle keyboard (1). The final width of 200 goes from the widest
    // keyboard straight back to the list.
    struct Case {
        int width;
        std::size_t expected;
    };
    // The keyboard must fit strictly inside the page beside its scroll bar.
    for (const Case& c : {Case{middle + scroll_bar, 2}, Case{middle + scroll_bar + 1, 1}, Case{wide + scroll_bar, 1},
                          Case{wide + scroll_bar + 1, 0}, Case{200, 2}}) {
        tab.resize(c.width, 600);
        QApplication::processEvents();
        EXPECT_EQ(tab.current_alternative(), tab.alternatives()[c.expected]) << "width " << c.width;
        // Exactly one alternative may be visible: a count of 2 would mean that the former one was
        // not hidden, and 0 that the new one was not shown.
        int shown = 0;
        for (AlternativeDisplay* display : tab.alternatives())
            shown += display->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(TabbedKeycodesTest, PickerInANarrowAndAWideWindow)
{
    TabbedKeycodes picker;
    Tab* basic = picker.all_keycodes()->tab("Basic");
    show_at_width(picker, 500);
    // The plain list has no picker keyboard, so a null pointer here tells that the narrow page
    // fell back to it.
    EXPECT_TRUE(basic->current_alternative()->keyboard() == nullptr);

    // The page needs more than the keyboard's own width, for its scroll bar and whatever surrounds
    // it in the picker; the extra 200 pixels leave room for that.
    const int ansi_100 = basic->alternatives().front()->required_width();
    show_at_width(picker, ansi_100 + 200);
    ASSERT_NE(basic->current_alternative()->keyboard(), nullptr);
    EXPECT_EQ(basic->current_alternative()->keyboard()->name(), "ansi_100");
    // Pages not opened yet made no widgets.
    for (AlternativeDisplay* display : picker.all_keycodes()->tab("Macro")->alternatives())
        EXPECT_FALSE(display->built());
}

TEST_F(TabbedKeycodesTest, ChoosingKeycodesReportsTheirCanonicalForm)
{
    test::OpenedKeyboard opened(test::keyboard_options("", 0));
    TabbedKeycodes picker;
    picker.recreate_keycode_buttons();
    show_at_width(picker, 500);
    // Two signals are watched because the "Any" button has its own: a click on a keycode must
    // raise only keycode_changed, and a click on "Any" only anykey.
    QSignalSpy chosen(&picker, &TabbedKeycodes::keycode_changed);
    QSignalSpy any(&picker, &TabbedKeycodes::anykey);

    struct Case {
        const char* tab;
        const char* qmk_id;
        const char* expected;
    };
    // A keycode with an open slot is reported with KC_NO in it, so LT0(kc) becomes LT0(KC_NO). A
    // name that stands for a combination is reported as that combination, so KC_PERC becomes
    // LSFT(KC_5). The others come back unchanged.
    for (const Case& c : {Case{"Layers", "LT0(kc)", "LT0(KC_NO)"}, Case{"Basic", "KC_TRNS", "KC_TRNS"},
                          Case{"Basic", "KC_PERC", "LSFT(KC_5)"}, Case{"Quantum", "LSFT(kc)", "LSFT(KC_NO)"},
                          Case{"Layers", "MO(3)", "MO(3)"}}) {
        Tab* tab = picker.all_keycodes()->tab(c.tab);
        // The button is looked up in the page's current alternative, so the page is brought to the
        // front and events are processed before the search.
        picker.all_keycodes()->setCurrentWidget(tab);
        QApplication::processEvents();
        SquareButton* button = button_for(*tab->current_alternative(), c.qmk_id);
        ASSERT_NE(button, nullptr) << c.qmk_id;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(chosen.isEmpty()) << c.qmk_id;
        // Taking the signal off the spy empties it for the next case. It also gives the last check
        // of this test its force: if a click had reported twice, one signal would be left over.
        EXPECT_EQ(chosen.takeLast().at(0).toString(), c.expected);
    }
    EXPECT_TRUE(any.isEmpty());

    Tab* basic = picker.all_keycodes()->tab("Basic");
    picker.all_keycodes()->setCurrentWidget(basic);
    QApplication::processEvents();
    QTest::mouseClick(basic->current_alternative()->any_button(), Qt::LeftButton);
    EXPECT_EQ(any.size(), 1);
    EXPECT_TRUE(chosen.isEmpty());
}

// QMK's newer keycodes are offered on the pages they belong to on a keyboard
// of the 2022 numbering, and chosen by their names; generation 5 has none.
TEST_F(TabbedKeycodesTest, QmksNewerKeycodesHaveTheirPages)
{
    // These names have no open slot and stand for no combination, so the same string serves to
    // find the button and to check what the click reports.
    const struct {
        const char* tab;
        const char* qmk_id;
    } offered[] = {{"Quantum", "CW_TOGG"}, {"Quantum", "QK_REP"},    {"Quantum", "QK_LLCK"},
                   {"Quantum", "BT_PRF1"}, {"Backlight", "LM_TOGG"}, {"App, Media and Mouse", "MS_BTN6"}};
    // The same table runs against both protocols: with 6 each button must exist and report its
    // name, with 5 each must be missing.
    for (const uint32_t kelo_protocol : {6u, 5u}) {
        sim::SimOptions options = test::keyboard_options("", 0);
        options.kelo_protocol = kelo_protocol;
        test::OpenedKeyboard opened(options);
        TabbedKeycodes picker;
        picker.recreate_keycode_buttons();
        show_at_width(picker, 500);
        QSignalSpy chosen(&picker, &TabbedKeycodes::keycode_changed);
        for (const auto& c : offered) {
            Tab* tab = picker.all_keycodes()->tab(c.tab);
            picker.all_keycodes()->setCurrentWidget(tab);
            QApplication::processEvents();
            SquareButton* button = button_for(*tab->current_alternative(), c.qmk_id);
            // The page itself still exists in generation 5 and is opened like the others; only the
            // button must be absent, so there is nothing to click.
            if (kelo_protocol == 5) {
                EXPECT_EQ(button, nullptr) << c.qmk_id;
                continue;
            }
            ASSERT_NE(button, nullptr) << c.qmk_id;
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_FALSE(chosen.isEmpty()) << c.qmk_id;
            EXPECT_EQ(chosen.takeLast().at(0).toString(), c.qmk_id);
        }
    }
}

TEST_F(TabbedKeycodesTest, PickerKeyboardButtonsSendTheirKey)
{
    TabbedKeycodes picker;
    Tab* basic = picker.all_keycodes()->tab("Basic");
    // The page must be wide enough for the first alternative, or it would show the plain list and
    // have no keyboard to search.
    show_at_width(picker, basic->alternatives().front()->required_width() + 200);
    QSignalSpy chosen(&picker, &TabbedKeycodes::keycode_changed);
    DisplayKeyboard* keyboard = basic->current_alternative()->keyboard();
    ASSERT_NE(keyboard, nullptr);
    SquareButton* space = nullptr;
    for (SquareButton* button : keyboard->buttons()) {
        if (button->keycode()->qmk_id() == "KC_SPACE")
            space = button;
    }
    ASSERT_NE(space, nullptr);
    // Wide keys are wide: the space bar spans six and a quarter key widths of the layout.
    EXPECT_GT(space->width(), 5 * keyboard->buttons().front()->width());
    QTest::mouseClick(space, Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), "KC_SPACE");
}

TEST_F(TabbedKeycodesTest, MidiAndTapDanceTabsOnlyForKeyboardsThatHaveThem)
{
    TabbedKeycodes picker;
    show_at_width(picker, 500);
    // The reference is held across all the rebuilds below: they change the pages inside the same
    // tab widget and do not replace it.
    FilteredTabbedKeycodes& tabs = *picker.all_keycodes();
    {
        // This keyboard is gone before the next one is opened, while the picker lives on, so each
        // rebuild has to replace what the former keyboard gave.
        test::OpenedKeyboard with(test::keyboard_options("advanced", 3));
        picker.recreate_keycode_buttons();
        EXPECT_EQ(tab_labels(tabs), (QStringList{"Basic", "ISO/JIS", "Layers", "Quantum", "Backlight",
                                                 "App, Media and Mouse", "MIDI", "Tap Dance", "User", "Macro"}));
        // The size tells the two MIDI settings apart: "advanced" offers 140 keycodes here and
        // "basic", further down, 73. The tab's presence alone would not show which list was used.
        EXPECT_EQ(tabs.tab("MIDI")->alternatives().front()->keycodes().size(), 140u);
        EXPECT_EQ(test::names_of(tabs.tab("Tap Dance")->alternatives().front()->keycodes()),
                  (QStringList{"TD(0)", "TD(1)", "TD(2)"}));
        // The MIDI page is made current so that the next two rebuilds put it to the test: first it
        // is still offered and must stay current, then it is dropped and the selection must move
        // to the first page.
        tabs.setCurrentWidget(tabs.tab("MIDI"));
    }
    {
        test::OpenedKeyboard basic_midi(test::keyboard_options("basic", 0));
        picker.recreate_keycode_buttons();
        EXPECT_TRUE(tab_labels(tabs).contains("MIDI"));
        EXPECT_FALSE(tab_labels(tabs).contains("Tap Dance"));
        EXPECT_EQ(tabs.tab("MIDI")->alternatives().front()->keycodes().size(), 73u);
        EXPECT_EQ(tabs.currentWidget(), tabs.tab("MIDI")) << "the current page stays current";
    }
    test::OpenedKeyboard without(test::keyboard_options("", 0));
    picker.recreate_keycode_buttons();
    EXPECT_FALSE(tab_labels(tabs).contains("MIDI"));
    EXPECT_FALSE(tab_labels(tabs).contains("Tap Dance"));
    EXPECT_EQ(tabs.currentIndex(), 0) << "the first page takes over from a page that went";
}

TEST_F(TabbedKeycodesTest, RebuildShowsTheOpenKeyboardsLayersOnAPageAlreadyBuilt)
{
    TabbedKeycodes picker;
    show_at_width(picker, 500);
    FilteredTabbedKeycodes& tabs = *picker.all_keycodes();
    {
        // Layers count from 0, so MO(3) is the highest layer key of a four-layer keyboard, and
        // MO(1) that of the two-layer one opened next.
        test::OpenedKeyboard four(test::keyboard_options("", 0, 4));
        picker.recreate_keycode_buttons();
        tabs.setCurrentWidget(tabs.tab("Layers"));
        QApplication::processEvents();
        EXPECT_NE(button_for(*tabs.tab("Layers")->current_alternative(), "MO(3)"), nullptr);
    }
    test::OpenedKeyboard two(test::keyboard_options("", 0, 2));
    picker.recreate_keycode_buttons();
    // The page is still current and its buttons were made for four layers, so the rebuild alone
    // must replace them, without a change of page.
    AlternativeDisplay& layers = *tabs.tab("Layers")->current_alternative();
    EXPECT_NE(button_for(layers, "MO(1)"), nullptr);
    EXPECT_EQ(button_for(layers, "MO(3)"), nullptr);
    EXPECT_EQ(button_for(layers, "FN_MO13"), nullptr) << "Fn1/Fn2 need four layers";
    // Equal counts show that no button of the former keyboard is left over and that no keycode of
    // the new one lacks its button.
    EXPECT_EQ(layers.buttons().size(), layers.keycodes().size());
}

// Opening a keyboard remakes the pages' keycodes, but builds no widgets for pages nobody has opened: taking the
// pages out and back must not show (and so build) each in turn.
TEST_F(TabbedKeycodesTest, OpeningAKeyboardBuildsOnlyThePageShown)
{
    TabbedKeycodes picker;
    show_at_width(picker, 500);
    FilteredTabbedKeycodes& tabs = *picker.all_keycodes();
    // The second keyboard brings MIDI and tap dance pages that the first did not have, so the
    // rebuild is tried both with and without extra tabs.
    for (const auto& options : {test::keyboard_options("", 0), test::keyboard_options("advanced", 3)}) {
        test::OpenedKeyboard keyboard(options);
        picker.recreate_keycode_buttons();
        QApplication::processEvents();
        EXPECT_EQ(tabs.currentWidget(), tabs.tab("Basic"));
        for (Tab* tab : tabs.all_tabs()) {
            // The page on screen is built by right, so only the others are checked.
            if (tab == tabs.currentWidget())
                continue;
            for (AlternativeDisplay* display : tab->alternatives())
                EXPECT_FALSE(display->built()) << tab->label().toStdString();
        }
    }
}

// The buttons of a page already built stay when the next keyboard has the same names there, and show what the
// names now stand for: the same user keycode is another keyboard's custom keycode.
TEST_F(TabbedKeycodesTest, ButtonsOfTheSameNamesShowTheNewKeyboardsEntries)
{
    // Makes a keyboard whose only custom keycode keeps the name CUSTOM_A while its label and title
    // vary. The picker finds it as USER00 on either keyboard, so the names on the page are equal
    // and only what they show differs.
    const auto with_custom = [](const char* short_name, const char* title) {
        auto definition = test::grid_definition(1, 2, {{0, 0}, {0, 1}});
        definition["customKeycodes"] =
            nlohmann::ordered_json::array({{{"name", "CUSTOM_A"}, {"shortName", short_name}, {"title", title}}});
        sim::SimOptions options;
        options.definition = QByteArray::fromStdString(definition.dump());
        return options;
    };
    TabbedKeycodes picker;
    show_at_width(picker, 500);
    FilteredTabbedKeycodes& tabs = *picker.all_keycodes();
    SquareButton* first = nullptr;
    {
        test::OpenedKeyboard keyboard(with_custom("Foo", "Foo title"));
        picker.recreate_keycode_buttons();
        tabs.setCurrentWidget(tabs.tab("User"));
        QApplication::processEvents();
        first = button_for(*tabs.tab("User")->current_alternative(), "USER00");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->text(), QStringLiteral("Foo"));
    }
    test::OpenedKeyboard keyboard(with_custom("Bar", "Bar title"));
    picker.recreate_keycode_buttons();
    // The button is looked up afresh and not kept from the first keyboard, so the checks hold
    // whether the rebuild reuses the button or makes a new one.
    SquareButton* second = button_for(*tabs.tab("User")->current_alternative(), "USER00");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("Bar"));
    EXPECT_TRUE(second->toolTip().contains(QStringLiteral("Bar title"))) << second->toolTip().toStdString();
    EXPECT_FALSE(second->toolTip().contains(QStringLiteral("Foo"))) << second->toolTip().toStdString();
    // Compares the registry entries themselves: a button still holding the former keyboard's entry
    // would have the same name, USER00, and a check by name would miss it.
    EXPECT_EQ(second->keycode(), Keycode::find(QStringLiteral("USER00")));
    QSignalSpy chosen(&picker, &TabbedKeycodes::keycode_changed);
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.front().front().toString(), QStringLiteral("USER00"));
}

// A picker nobody has seen yet costs no widgets; shown, it holds what it was told meanwhile: the filter, and the
// keycodes of the keyboard opened since.
TEST_F(TabbedKeycodesTest, APickerMakesItsWidgetsWhenFirstShown)
{
    TabbedKeycodes picker;
    // The filter is set and the keyboard opened while the picker has no child widgets yet, so it
    // must remember both until it is first shown.
    picker.set_keycode_filter(keycode_filter_masked);
    test::OpenedKeyboard two(test::keyboard_options("", 0, 2));
    picker.recreate_keycode_buttons();
    EXPECT_FALSE(picker.built());
    // findChildren searches the whole tree below the picker, so an empty result rules out nested
    // widgets as well as direct children.
    EXPECT_TRUE(picker.findChildren<QWidget*>().isEmpty());

    show_at_width(picker, 500);
    ASSERT_TRUE(picker.built());
    EXPECT_TRUE(picker.search_field()->isVisible());
    EXPECT_TRUE(picker.basic_keycodes()->isVisible());
    EXPECT_FALSE(picker.all_keycodes()->isVisible());
    // The hidden one of the two pickers is examined here: it must hold the keycodes of the
    // two-layer keyboard too, so that a later change of filter shows the right pages.
    const QStringList layers = test::names_of(picker.all_keycodes()->tab("Layers")->alternatives().front()->keycodes());
    EXPECT_TRUE(layers.contains("MO(1)"));
    EXPECT_FALSE(layers.contains("MO(3)"));
}

TEST_F(TabbedKeycodesTest, FilterShowsOneOfTheTwoPickers)
{
    TabbedKeycodes picker;
    show_at_width(picker, 500);
    EXPECT_TRUE(picker.all_keycodes()->isVisible());
    EXPECT_FALSE(picker.basic_keycodes()->isVisible());
    // No events are processed between the call and the checks, so the switch has to happen within
    // set_keycode_filter itself.
    picker.set_keycode_filter(keycode_filter_masked);
    EXPECT_FALSE(picker.all_keycodes()->isVisible());
    EXPECT_TRUE(picker.basic_keycodes()->isVisible());
    picker.set_keycode_filter(keycode_filter_any);
    EXPECT_TRUE(picker.all_keycodes()->isVisible());
}

TEST_F(TabbedKeycodesTest, LanguageChangeRelabelsButtonsAtOnce)
{
    TabbedKeycodes picker;
    Tab* basic = picker.all_keycodes()->tab("Basic");
    show_at_width(picker, basic->alternatives().front()->required_width() + 200);
    DisplayKeyboard* keyboard = basic->current_alternative()->keyboard();
    ASSERT_NE(keyboard, nullptr);
    // Searches the keyboard's buttons anew on each call and gives null for a name it does not
    // have. The cast gives both return statements the same type, which a lambda without a declared
    // return type requires.
    auto key = [&](const char* qmk_id) {
        for (SquareButton* button : keyboard->buttons()) {
            if (button->keycode()->qmk_id() == qmk_id)
                return button;
        }
        return static_cast<SquareButton*>(nullptr);
    };
    // The label and the empty style sheet are checked first as the starting point to which the
    // removal of the override must return.
    EXPECT_EQ(key("KC_E")->text(), "E");
    EXPECT_EQ(key("KC_E")->styleSheet(), "");

    {
        // The style sheet must be one Qt takes: a colour it cannot read is dropped with a warning.
        test::LogCapture log;
        // The override is set and its events are handled while the log capture lives, so a warning
        // raised by the new style sheets is caught and fails the check below.
        KeycodeDisplay::set_keymap_override(keymap_override(*find_keymap("Colemak")));
        QApplication::processEvents();
        EXPECT_EQ(log.texts(QtWarningMsg), QStringList());
    }
    // A keycode names a place on the keyboard, not a letter: Colemak has F where the US layout has
    // E, while A is in the same place in both.
    EXPECT_EQ(key("KC_E")->text(), "F");
    // A label the language gives is written in the link colour.
    key("KC_E")->ensurePolished();
    // A style sheet's colour reaches the palette only once the widget is polished, so this check
    // depends on the call just before it.
    EXPECT_EQ(key("KC_E")->palette().color(QPalette::ButtonText), QApplication::palette().color(QPalette::Link));
    EXPECT_EQ(key("KC_A")->text(), "A") << "a key the language leaves alone";

    // An empty override brings back the US labels; the fixture's reset uses the same call.
    KeycodeDisplay::set_keymap_override({});
    EXPECT_EQ(key("KC_E")->text(), "E");
    EXPECT_EQ(key("KC_E")->styleSheet(), "");

    // "&" shows as itself, not as a mnemonic marker.
    SquareButton* ampersand = button_for(*basic->current_alternative(), "KC_AMPR");
    // Stops the test here if the plain button is missing, since the next line reads its text.
    ASSERT_NE(ampersand, nullptr);
    EXPECT_EQ(ampersand->text(), "&&");
}

} // namespace
} // namespace kelo
