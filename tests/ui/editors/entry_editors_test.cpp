// What the tap dance, combos and key override tabs have in common, checked on all three against a simulated
// keyboard: which keyboards get the tab, the page cap and titles, what a change sends, failed writes, and the
// unlock before the reset keycode.

#include "entry_editor_support.h"

#include "core/protocol/keyboard.h"
#include "ui/editors/combos/combos.h"
#include "ui/editors/key_override/key_override.h"
#include "ui/editors/tap_dance/tap_dance.h"
#include "ui/support/main_window_fixture.h"
#include "ui/widgets/single_key_widget.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QTest>

namespace kelo::test {
namespace {

// One of the three tabs, seen through the field of an entry that can carry the reset keycode (a tap dance's
// hold, a combo's output, a key override's replacement).
struct EditorCase {
    // Becomes the last part of the test's name through the generator at INSTANTIATE_TEST_SUITE_P,
    // so it may hold only letters, digits and underscores, and must differ from row to row.
    const char* name;
    // The operation a write from this tab must carry. AChangeFromElsewhereIsRedrawn also switches
    // on it to pick the restore call.
    int operation;
    // The number on the tab of page 0. Titles count up from it, so page 1 reads "1" for tap dance
    // and "2" for the other two.
    int first_title;
    // Builds a new editor at each call, which open() hands straight to the fixture's place().
    std::function<EntryEditor*()> make;
    // A keyboard with `count` entries of this table (and two of each other).
    std::function<sim::SimOptions(int count, uint32_t kelo_protocol)> keyboard;
    // The selector of that field on page `index`.
    std::function<SingleKeyWidget*(EntryEditor&, int index)> selector;
    // That field as the firmware stores it, and as the keyboard's copy holds it.
    std::function<uint16_t(const sim::SimDynamicEntries&, int index)> stored;
    // Gives the keycode's name instead of its number, so it can be compared directly with what the
    // selector's keycode() returns.
    std::function<QString(const Keyboard&, int index)> held;
    // Makes the firmware's table this long (entries beyond it refuse a write).
    std::function<void(sim::SimDynamicEntries&, size_t)> shrink;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const EditorCase& c)
{
    return out << c.name;
}

// The lambdas of a row belong together: `selector` casts the editor unchecked to the type that
// `make` of the same row created. `count` goes into the row's own place in dynamic_keyboard() and
// the other tables get two entries, so a mix-up between tables shows up as a wrong count.
const EditorCase CASES[] = {
    {"TapDance", SET_TAP_DANCE, 0, [] { return new TapDance(); },
     [](int n, uint32_t p) { return dynamic_keyboard(n, 2, 2, p); },
     [](EntryEditor& e, int i) { return static_cast<TapDance&>(e).entry_page(i)->key(1); },
     [](const sim::SimDynamicEntries& d, int i) { return d.tap_dance.at(static_cast<size_t>(i)).on_hold; },
     [](const Keyboard& k, int i) { return k.tap_dance_get(i).on_hold; },
     [](sim::SimDynamicEntries& d, size_t n) { d.tap_dance.resize(n); }},
    {"Combos", SET_COMBO, 1, [] { return new Combos(); },
     [](int n, uint32_t p) { return dynamic_keyboard(2, n, 2, p); },
     [](EntryEditor& e, int i) { return static_cast<Combos&>(e).entry_page(i)->key(4); },
     [](const sim::SimDynamicEntries& d, int i) { return d.combo.at(static_cast<size_t>(i)).output; },
     [](const Keyboard& k, int i) { return k.combo_get(i).output; },
     [](sim::SimDynamicEntries& d, size_t n) { d.combo.resize(n); }},
    {"KeyOverride", SET_KEY_OVERRIDE, 1, [] { return new KeyOverride(); },
     [](int n, uint32_t p) { return dynamic_keyboard(2, 2, n, p); },
     [](EntryEditor& e, int i) { return static_cast<KeyOverride&>(e).entry_page(i)->replacement(); },
     [](const sim::SimDynamicEntries& d, int i) { return d.key_override.at(static_cast<size_t>(i)).replacement; },
     [](const Keyboard& k, int i) { return k.key_override_get(i).replacement; },
     [](sim::SimDynamicEntries& d, size_t n) { d.key_override.resize(n); }},
};

// Each test runs once per row of CASES. It calls open() first, acts through selector(), then
// compares stored(), the firmware's side, with held(), the application's side. A write that
// reached only one of the two is caught that way.
class EntryEditorsTest : public testing::TestWithParam<EditorCase> {
protected:
    // May be called several times in a test. Each call destroys the previous fixture, so do not
    // use an editor reference from an earlier call afterwards.
    EntryEditor& open(int count, uint32_t kelo_protocol = 6)
    {
        // One simulated keyboard at a time: the fixture installs the process's HID backend.
        fixture.reset();
        // The reset above is needed because an assignment alone would construct the new fixture
        // while the old one still exists.
        fixture = std::make_unique<EditorFixture>(GetParam().keyboard(count, kelo_protocol));
        return fixture->place(GetParam().make());
    }

    SingleKeyWidget& selector(EntryEditor& editor, int index) const { return *GetParam().selector(editor, index); }
    // The row reads the table with at(), so an index beyond the firmware's table throws instead of
    // reading stray memory.
    uint16_t stored(int index) const { return GetParam().stored(fixture->sim().state().dynamic, index); }
    QString held(int index) const { return GetParam().held(fixture->keyboard(), index); }

    // Null until the first open(); stored() and held() dereference it without a check.
    std::unique_ptr<EditorFixture> fixture;
};

// Protocols 4 and 3 sit on the two sides of the limit: one entry at 4 is enough for the tab, while
// three entries at 3 give none, and no pages either.
TEST_P(EntryEditorsTest, ValidOnlyWithTheExtensionsTablesAndAnEntry)
{
    struct Case {
        int count;
        uint32_t kelo_protocol;
        bool valid;
    };
    // In the last case only this tab's own table is empty. The other two still have two entries
    // each, so an editor that looked at the wrong table would call itself valid.
    for (const Case c : {Case{3, 6, true}, Case{1, 4, true}, Case{3, 3, false}, Case{0, 6, false}}) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, protocol " << c.kelo_protocol);
        EntryEditor& editor = open(c.count, c.kelo_protocol);
        EXPECT_EQ(editor.valid(), c.valid);
        EXPECT_EQ(editor.page_count(), c.valid ? c.count : 0);
    }
}

TEST_P(EntryEditorsTest, ShowsAtMost128PagesTitledFromItsFirstNumber)
{
    EntryEditor& editor = open(130);
    // 130 entries here plus two in each other table make 134. The keyboard's copy therefore holds
    // them all, and the 128 below is the editor's own limit, not entries lost in loading.
    ASSERT_EQ(fixture->keyboard().tap_dance().count() + fixture->keyboard().combos().count() +
                  fixture->keyboard().key_overrides().count(),
              134);
    EXPECT_EQ(editor.page_count(), 128);
    ASSERT_EQ(editor.tabs()->count(), 128);
    const int first = GetParam().first_title;
    EXPECT_EQ(editor.tabs()->tabText(0), QString::number(first));
    EXPECT_EQ(editor.tabs()->tabText(1), QString::number(first + 1));
    EXPECT_EQ(editor.tabs()->tabText(127), QString::number(first + 127));
}

TEST_P(EntryEditorsTest, AKeyboardWithFewerEntriesTakesTheFirstPagesAgain)
{
    EntryEditor& editor = open(3);
    // Selects the last page, whose index 2 no longer exists once the table shrinks to one entry.
    editor.tabs()->setCurrentIndex(2);
    fixture->sim().state().dynamic = sim::dynamic_entries_pattern(1, 1, 1);

    fixture->reopen();

    EXPECT_EQ(editor.page_count(), 1);
    EXPECT_EQ(editor.tabs()->count(), 1);
    EXPECT_EQ(selector(editor, 0).keycode(), held(0));
}

TEST_P(EntryEditorsTest, LoadingSendsNothingAndAChangeSendsOnlyItsRecord)
{
    EntryEditor& editor = open(3);
    fixture->sim().clear_request_log();
    // The log was cleared after opening, so whatever it holds now comes from the rebuild. Reading
    // is allowed; a write would mean that filling the widgets was taken for a user's change.
    fixture->rebuild();
    EXPECT_TRUE(dynamic_writes(fixture->sim()).empty());
    // The neighbours on both sides of entry 1, which would reveal a write that lands one entry off
    // or covers the whole table.
    const uint16_t before[] = {stored(0), stored(2)};

    selector(editor, 1).on_keycode_changed(QStringLiteral("KC_Z"));

    const auto writes = dynamic_writes(fixture->sim());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].operation, GetParam().operation);
    EXPECT_EQ(writes[0].index, 1);
    EXPECT_EQ(stored(1), number("KC_Z"));
    EXPECT_EQ(held(1), QStringLiteral("KC_Z"));
    EXPECT_EQ(stored(0), before[0]);
    EXPECT_EQ(stored(2), before[1]);
    EXPECT_TRUE(fixture->host.errors.empty());

    // The same keycode again sends nothing.
    fixture->sim().clear_request_log();
    selector(editor, 1).on_keycode_changed(QStringLiteral("KC_Z"));
    EXPECT_TRUE(dynamic_writes(fixture->sim()).empty());
}

TEST_P(EntryEditorsTest, AFailedWriteShowsTheErrorAndWhatTheKeyboardHolds)
{
    struct Failure {
        const char* name;
        std::function<void(EditorFixture&)> inject;
    };
    // Two different ways to fail: silence, and an answer that reports failure. Shrinking the table
    // to one entry leaves only index 0, so the write to index 1 is refused.
    const Failure failures[] = {
        {"no answer", [](EditorFixture& f) { f.sim().faults().never_answer = true; }},
        // The firmware no longer has entry 1 and answers the write with its failure status.
        {"refused", [](EditorFixture& f) { GetParam().shrink(f.sim().state().dynamic, 1); }},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        // A fresh fixture for each failure, so the error count starts at zero and exactly one
        // error is expected each time.
        EntryEditor& editor = open(3);
        // Read before the failure is injected; this is the value that both the copy and the page
        // must return to.
        const QString was = held(1);
        failure.inject(*fixture);

        selector(editor, 1).on_keycode_changed(QStringLiteral("KC_Z"));

        ASSERT_EQ(fixture->host.errors.size(), 1u);
        EXPECT_EQ(held(1), was);
        EXPECT_EQ(selector(editor, 1).keycode(), was) << "the page shows what the keyboard holds";
        EXPECT_EQ(editor.tabs()->tabText(1), QString::number(1 + GetParam().first_title));
        fixture->sim().faults().never_answer = false;
    }
    // Once the keyboard answers again, the same choice goes through.
    EntryEditor& editor = open(3);
    fixture->sim().faults().never_answer = true;
    selector(editor, 1).on_keycode_changed(QStringLiteral("KC_Z"));
    fixture->sim().faults().never_answer = false;
    // Repeating a held keycode sends nothing, so this retry works only because the failed attempt
    // put the page and the copy back to the old value. The error count stays at the one from the
    // first attempt.
    selector(editor, 1).on_keycode_changed(QStringLiteral("KC_Z"));
    EXPECT_EQ(stored(1), number("KC_Z"));
    EXPECT_EQ(fixture->host.errors.size(), 1u);
}

TEST_P(EntryEditorsTest, WritingResetUnlocksTheKeyboardFirst)
{
    EntryEditor& editor = open(2);
    // The test proves nothing on a keyboard that is already unlocked, since no form would be
    // needed.
    ASSERT_FALSE(fixture->sim().state().unlocked);
    const uint16_t reset = fixture->sim().state().reset_keycode();
    // Stays empty if the form never runs, which keeps "no unlock happened" apart from "the old
    // value was still there".
    std::optional<uint16_t> while_unlocking;
    // The callback samples the firmware's entry while the form is running, the one moment that
    // shows whether the write waited for the unlock.
    auto form = std::make_shared<HoldKeysForm>(fixture->sim(), [&] { while_unlocking = stored(0); });
    // Must stay alive across the change below, which is when the form is asked for.
    ScopedUnlockForm installed(form);

    selector(editor, 0).on_keycode_changed(QStringLiteral("RESET"));

    EXPECT_EQ(form->runs, 1);
    ASSERT_TRUE(while_unlocking.has_value());
    EXPECT_NE(*while_unlocking, reset) << "nothing was written before the unlock";
    EXPECT_TRUE(fixture->sim().state().unlocked);
    EXPECT_EQ(stored(0), reset);
    EXPECT_EQ(held(0), QStringLiteral("RESET"));
    EXPECT_TRUE(fixture->host.errors.empty());
}

TEST_P(EntryEditorsTest, AChangeFromElsewhereIsRedrawn)
{
    EntryEditor& editor = open(2);
    // As a layout restore would write it.
    nlohmann::ordered_json data;
    // Each record puts KC_X in the field that the row's selector shows: the second value of a tap
    // dance, the fifth of a combo, the replacement of a key override. One record is enough, as
    // only page 0 is checked.
    if (GetParam().operation == SET_TAP_DANCE)
        data = nlohmann::ordered_json::parse(R"([["KC_A", "KC_X", "KC_NO", "KC_NO", 150]])");
    else if (GetParam().operation == SET_COMBO)
        data = nlohmann::ordered_json::parse(R"([["KC_A", "KC_B", "KC_NO", "KC_NO", "KC_X"]])");
    else
        data = nlohmann::ordered_json::parse(
            R"([{"trigger": "KC_A", "replacement": "KC_X", "layers": 1, "trigger_mods": 0,
                 "negative_mod_mask": 0, "suppressed_mods": 0, "options": 128}])");
    // Goes to the keyboard directly and not through the editor, so the page can only learn of the
    // new value from the keyboard.
    if (GetParam().operation == SET_TAP_DANCE)
        fixture->keyboard().restore_tap_dance(data);
    else if (GetParam().operation == SET_COMBO)
        fixture->keyboard().restore_combo(data);
    else
        fixture->keyboard().restore_key_override(data);
    EXPECT_EQ(selector(editor, 0).keycode(), QStringLiteral("KC_X"));
}

// The generator ends the test names in the row's name, as in
// Tabs/EntryEditorsTest.AChangeFromElsewhereIsRedrawn/Combos.
INSTANTIATE_TEST_SUITE_P(Tabs, EntryEditorsTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<EditorCase>& info) { return std::string(info.param.name); });

// The window shows each tab only for a keyboard with its table, between the Keymap and the Matrix tester.
class EntryEditorTabsTest : public MainWindowFixture {};

TEST_F(EntryEditorTabsTest, EachTabAppearsForAKeyboardWithItsTable)
{
    struct Case {
        int tap_dance, combos, key_overrides;
        uint32_t kelo_protocol;
        QStringList tabs;
    };
    // The rows cover all three tables, one missing between two others, one alone, and full tables
    // on protocol 3, where none of the three tabs may appear.
    const Case cases[] = {
        {2, 3, 1, 6, {"Keymap", "Tap Dance", "Combos", "Key Overrides", "Matrix tester"}},
        {1, 0, 1, 4, {"Keymap", "Tap Dance", "Key Overrides", "Matrix tester"}},
        {0, 5, 0, 6, {"Keymap", "Combos", "Matrix tester"}},
        {2, 2, 2, 3, {"Keymap", "Matrix tester"}},
    };
    const QStringList ours = {"Keymap", "Tap Dance", "Combos", "Key Overrides", "Matrix tester"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tabs.join(QLatin1Char(',')).toStdString());
        kelo::sim::SimOptions options = keyboard_at("/sim/a", "Board A");
        options.kelo_protocol = c.kelo_protocol;
        options.dynamic = sim::dynamic_entries_pattern(c.tap_dance, c.combos, c.key_overrides);
        backend_->plug(options);
        MainWindow& window = open_window();
        // Tabs of other editors may sit in between; these keep their order.
        QStringList shown;
        // Collects only the known titles, in window order, so the comparison checks both presence
        // and order.
        for (int i = 0; i < window.tabs()->count(); ++i)
            if (ours.contains(window.tabs()->tabText(i)))
                shown << window.tabs()->tabText(i);
        EXPECT_EQ(shown, c.tabs);
        // The window goes before its keyboard is unplugged, and the path is then free for the next
        // case to plug in again.
        window_.reset();
        backend_->unplug("/sim/a");
    }
}

} // namespace
} // namespace kelo::test
