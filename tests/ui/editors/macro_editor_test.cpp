/*
 * Tests of the macro editor against a simulated keyboard. A test describes the keyboard's macro
 * count, memory, stored bytes and protocol, opens the editor on it, then drives rows, buttons and
 * the text window as a user would. Results are read in three places: the widgets (titles, labels,
 * rows), the host's copy of the macros, and the memory of the simulated keyboard. The helpers that
 * reach pages and rows go through the editor opened last, so open() has to run before them.
 * Several tests open a fresh keyboard for each case in a loop.
 */
#include "ui/editors/macro/macro_recorder.h"

#include "core/macro/macro_buffer.h"
#include "core/protocol/constants.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "support/full_macro_buffer.h"
#include "support/non_regular_files.h"
#include "ui/editor_container.h"
#include "ui/editors/macro/macro_action_ui.h"
#include "ui/editors/macro/macro_tab.h"
#include "ui/editors/macro/macro_text_form.h"
#include "ui/file_dialog.h"
#include "ui/support/editor_fixture.h"
#include "ui/support/paint_counter.h"
#include "ui/textbox_window.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

using kelo::ActionDelay;
using kelo::ActionDown;
using kelo::ActionKind;
using kelo::ActionSequenceUI;
using kelo::ActionTap;
using kelo::ActionText;
using kelo::Macro;
using kelo::MacroRecorder;
using kelo::MacroTab;
using kelo::test::EditorFixture;

// A keyboard with `count` macros in `memory` bytes holding `buffer` at start.
kelo::sim::SimOptions macro_keyboard(int count, int memory, const QByteArray& buffer = {}, uint32_t kelo_protocol = 6)
{
    // The counts are narrowed to the widths of the option fields, so count must stay within 255
    // and memory within 65535 or they wrap without notice. The keyboard starts unlocked so that a
    // save needs no unlocking; the test of a locked keyboard turns this off again.
    kelo::sim::SimOptions options = EditorFixture::demo_keyboard();
    options.macro_count = static_cast<uint8_t>(count);
    options.macro_memory = static_cast<uint16_t>(memory);
    options.macro_buffer = buffer;
    options.kelo_protocol = kelo_protocol;
    options.unlocked = true;
    return options;
}

// Three macros in format version 2: [tap of KC_A, KC_B], [], [text "hi"].
const QByteArray THREE_MACROS = QByteArray::fromHex("010104010105"
                                                    "00"
                                                    "00"
                                                    "6869"
                                                    "00");

// Searches the request log from index `from` for a command in byte 1 of a report. Commands of the
// extension sit in byte 2 behind 0xFE, so this cannot tell them apart; the unlock test matches
// those itself.
bool reports(const kelo::sim::SimKeyboard& sim, uint8_t command, int from = 0)
{
    // The cast to unsigned below lets command bytes from 0x80 up compare equal even where the
    // report holds signed chars.
    const auto log = sim.request_log();
    for (size_t i = static_cast<size_t>(from); i < log.size(); ++i)
        if (static_cast<uint8_t>(log[i].report[1]) == command)
            return true;
    return false;
}

// Holds the fixture and a plain pointer to the editor placed in it. Pages and rows are looked up
// afresh on each call, so the helpers keep working after a second open() or a reopen, where a
// reference kept by the test may not.
class MacroEditorTest : public testing::Test {
protected:
    // May be called repeatedly in one test. Each call destroys the former fixture with its
    // simulated keyboard, so use only the reference returned last. A sideload hands the editor a
    // keyboard definition from the host side.
    MacroRecorder& open(kelo::sim::SimOptions options, std::optional<nlohmann::ordered_json> sideload = std::nullopt)
    {
        // The fixture in place goes first: what it installs for its life (answers to boxes) nests.
        fixture.reset();
        fixture = std::make_unique<EditorFixture>(std::move(options), std::move(sideload));
        editor = &fixture->place(new MacroRecorder(nullptr));
        return *editor;
    }

    // The index is not checked, so the keyboard must have been opened with more than `index`
    // macros.
    MacroTab& tab(int index) const { return *editor->macro_tabs()[static_cast<size_t>(index)]; }
    QString title(int index) const { return editor->tabs()->tabText(index); }
    // The bytes in the simulated keyboard itself, which shows that a save arrived;
    // keyboard().macros().macro() is the host's copy and is checked separately.
    QByteArray sim_buffer() const { return fixture->sim().state().macro_buffer; }

    // The sequence widget of row `row` of a page.
    ActionSequenceUI& sequence(int page, int row) const
    {
        // Casting to a reference makes a row of another kind, such as Text, throw std::bad_cast
        // and fail the test at once instead of handing on a null pointer.
        return dynamic_cast<ActionSequenceUI&>(*tab(page).lines()[static_cast<size_t>(row)]->action_ui());
    }

    // Applies `text` through the page's text window, as the user would.
    void apply_text(int page, const QString& text)
    {
        // accept() keeps the window open when the text is refused, so callers that expect a
        // refusal look at dlg_textbox() afterwards. The ASSERT leaves only this helper, not the
        // test that called it.
        tab(page).on_text_window();
        ASSERT_NE(tab(page).dlg_textbox(), nullptr);
        tab(page).dlg_textbox()->editor()->setPlainText(text);
        tab(page).dlg_textbox()->accept();
    }

    // Null until open() has run.
    std::unique_ptr<EditorFixture> fixture;
    MacroRecorder* editor = nullptr;
};

TEST_F(MacroEditorTest, ShowsEveryMacroOfTheKeyboardWithItsRowsAndMemory)
{
    // The 11 bytes shown as used are 6 for the two taps, 1 for their ending zero, 1 for the empty
    // macro, 2 for "hi" and 1 for its zero. An empty macro thus still costs a byte.
    MacroRecorder& e = open(macro_keyboard(3, 64, THREE_MACROS));
    ASSERT_TRUE(e.valid());
    ASSERT_EQ(e.tabs()->count(), 3);
    EXPECT_EQ(title(0), "M0");
    EXPECT_EQ(title(1), "M1");
    EXPECT_EQ(title(2), "M2");
    EXPECT_EQ(e.lbl_memory()->text(), "Memory used by macros: 11/64");
    EXPECT_FALSE(e.btn_save()->isEnabled());

    ASSERT_EQ(tab(0).lines().size(), 1u);
    EXPECT_EQ(tab(0).lines()[0]->select_type()->currentText(), "Tap");
    EXPECT_EQ(sequence(0, 0).sequence(), (QStringList{"KC_A", "KC_B"}));
    EXPECT_TRUE(tab(1).lines().empty());
    ASSERT_EQ(tab(2).lines().size(), 1u);
    auto* text = dynamic_cast<kelo::ActionTextUI*>(tab(2).lines()[0]->action_ui());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text_field()->text(), "hi");
}

TEST_F(MacroEditorTest, APageMakesItsRowsWhenItIsFirstShown)
{
    MacroRecorder& e = open(macro_keyboard(3, 64, THREE_MACROS));
    // Looks through the page's child widgets instead of calling lines(). The test above gets the
    // rows of page 2 from lines() without switching to it, so asking that way would make the very
    // rows whose absence is checked here.
    QWidget* page = e.tabs()->widget(2);
    // Not on screen yet: the macro is held, its rows are not made.
    EXPECT_TRUE(page->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(tab(2).actions(), (Macro{ActionText("hi")}));

    // Making the rows fills their fields, which must not count as an edit: the title stays without
    // a star and Save stays off below.
    e.tabs()->setCurrentIndex(2);
    // The page's own widgets are on screen at once, without waiting for the event loop; no recorder, no "Record".
    EXPECT_TRUE(tab(2).btn_add()->isVisible());
    EXPECT_TRUE(tab(2).btn_tap_enter()->isVisible());
    EXPECT_TRUE(tab(2).btn_text_window()->isVisible());
    EXPECT_FALSE(tab(2).btn_record()->isVisible());
    EXPECT_FALSE(tab(2).btn_record_stop()->isVisible());
    const auto fields = page->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0]->text(), "hi");
    EXPECT_EQ(title(2), "M2");
    EXPECT_FALSE(e.btn_save()->isEnabled());
}

TEST_F(MacroEditorTest, SwitchingPagesOfAFullKeyboardPaintsTheEditorOnce)
{
    MacroRecorder& e = open(
        macro_keyboard(kelo::test::FULL_MACRO_COUNT, kelo::test::FULL_MACRO_MEMORY, kelo::test::full_macro_buffer()));
    fixture->container().resize(1024, 700);
    fixture->container().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture->container()));
    // Painting caused by the window's first appearance has to be over before the counter starts,
    // or it would be added to the first switch.
    kelo::test::let_the_window_settle();
    kelo::test::PaintCounter painted(e.tabs());
    QTabBar* bar = e.tabs()->tabBar();
    // Pages shown for the first time, then pages seen before.
    for (const int page : {1, 2, 1, 0, 3}) {
        // Counts each switch on its own. Pages 1, 2 and 3 come up for the first time, while the
        // second visit to 1 and the return to 0 find rows already made.
        painted.paints = 0;
        // A click on the tab bar takes the user's route through the widget, which
        // setCurrentIndex() would skip.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        ASSERT_EQ(e.tabs()->currentIndex(), page);
        // The rows are on screen with their page, not only once the event loop has run.
        ASSERT_EQ(tab(page).lines().size(), 5u);
        for (const auto& line : tab(page).lines()) {
            EXPECT_TRUE(line->select_type()->isVisible()) << "page " << page;
            EXPECT_TRUE(line->action_ui()->widget()->isVisible()) << "page " << page;
        }
        // Lets pending paint events arrive before counting. Exactly one is expected: zero would
        // mean the page was not redrawn, two that the rows came after their page.
        kelo::test::let_the_window_settle();
        EXPECT_EQ(painted.paints, 1) << "page " << page;
    }
}

// The same when the page comes on screen with its editor (the Macros tab chosen in the window) rather than by a
// switch of pages.
TEST_F(MacroEditorTest, APageShownWithItsEditorPaintsItOnce)
{
    MacroRecorder& e = open(
        macro_keyboard(kelo::test::FULL_MACRO_COUNT, kelo::test::FULL_MACRO_MEMORY, kelo::test::full_macro_buffer()));
    fixture->container().resize(1024, 700);
    // A child hidden explicitly stays hidden when its parent is shown. Page 7 is therefore chosen
    // off screen, and the show() further down is what first brings it up.
    e.tabs()->hide();
    e.tabs()->setCurrentIndex(7);
    fixture->container().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture->container()));
    kelo::test::let_the_window_settle();
    kelo::test::PaintCounter painted(e.tabs());

    // The rows are checked right after this call, before the event loop runs, so they must be made
    // while the page is being shown.
    e.tabs()->show();
    for (const auto& line : tab(7).lines())
        EXPECT_TRUE(line->select_type()->isVisible());
    kelo::test::let_the_window_settle();
    EXPECT_EQ(painted.paints, 1);
}

// The star and the Save button follow what would be stored, not how the rows are arranged. One row
// tapping KC_A and KC_B and two rows tapping one key each both give the bytes 01 01 04 01 01 05.
TEST_F(MacroEditorTest, SplittingATapRowIntoTwoStoresAlikeAndCountsAsUnchanged)
{
    MacroRecorder& e = open(macro_keyboard(3, 64, THREE_MACROS));
    sequence(0, 0).key_widgets()[1]->set_keycode("KC_NO"); // removes KC_B from the row
    EXPECT_EQ(title(0), "M0*");
    EXPECT_TRUE(e.btn_save()->isEnabled());

    // A new row starts as Text, so it is turned into a Tap before a key is added to it.
    tab(0).on_add();
    tab(0).lines()[1]->select_type()->setCurrentText("Tap");
    sequence(0, 1).on_add();
    sequence(0, 1).key_widgets()[0]->set_keycode("KC_B");

    EXPECT_EQ(tab(0).lines().size(), 2u);
    EXPECT_EQ(title(0), "M0");
    EXPECT_FALSE(e.btn_save()->isEnabled());
}

TEST_F(MacroEditorTest, MemoryExactlyFullMaySaveAndOneByteMoreMayNot)
{
    // With 10 bytes of memory, 9 characters plus the zero make 10/10 and may be saved; 10
    // characters make 11/10, which turns the label red and Save off.
    struct Case {
        int text_length;
        bool save_enabled;
        bool red;
    };
    // One macro in 10 bytes: a text of 9 bytes and its ending zero fill it.
    for (const Case c : {Case{9, true, false}, Case{10, false, true}}) {
        MacroRecorder& e = open(macro_keyboard(1, 10));
        tab(0).on_add();
        auto* text = dynamic_cast<kelo::ActionTextUI*>(tab(0).lines()[0]->action_ui());
        text->text_field()->setText(QString(c.text_length, QLatin1Char('x')));
        EXPECT_EQ(e.lbl_memory()->text(), QStringLiteral("Memory used by macros: %1/10").arg(c.text_length + 1));
        EXPECT_EQ(e.btn_save()->isEnabled(), c.save_enabled) << c.text_length;
        // Qt may leave a widget's style unapplied until it is first shown. Polishing applies it
        // now, so the palette read next holds the real colour.
        e.lbl_memory()->ensurePolished();
        EXPECT_EQ(e.lbl_memory()->palette().color(QPalette::WindowText) == QColor(Qt::red), c.red) << c.text_length;
    }
}

TEST_F(MacroEditorTest, ArrowsMoveRowsButNotPastTheEnds)
{
    open(macro_keyboard(1, 64));
    tab(0).on_add();
    tab(0).on_tap_enter();
    tab(0).on_add();
    // Reads the kinds from the rows anew on each call, so it reports the order at that moment.
    auto kinds = [&] {
        QStringList out;
        for (const auto& line : tab(0).lines())
            out << line->select_type()->currentText();
        return out;
    };
    ASSERT_EQ(kinds(), (QStringList{"Text", "Tap", "Text"}));
    // Attached only after the three rows exist, so adding them is not counted.
    QSignalSpy changed(&tab(0), &MacroTab::changed);

    // Up on the first row and down on the last must do nothing at all: no new order and no changed
    // signal, since a signal would announce an edit that did not happen.
    tab(0).lines().front()->btn_up()->click();
    tab(0).lines().back()->btn_down()->click();
    EXPECT_EQ(kinds(), (QStringList{"Text", "Tap", "Text"}));
    EXPECT_EQ(changed.size(), 0);

    // Moving the Tap up swaps it with the first Text. One move gives one signal, not one for each
    // of the two rows that changed place.
    tab(0).lines()[1]->btn_up()->click();
    EXPECT_EQ(kinds(), (QStringList{"Tap", "Text", "Text"}));
    EXPECT_EQ(changed.size(), 1);
    // The grid rows follow the list, so the page shows the new order.
    for (size_t i = 0; i < tab(0).lines().size(); ++i)
        EXPECT_EQ(tab(0).lines()[i]->row(), static_cast<int>(i));

    // Rows behind a removed one move up in the grid, so the last of the two left must now report
    // row 1.
    tab(0).lines()[0]->btn_remove()->click();
    EXPECT_EQ(kinds(), (QStringList{"Text", "Text"}));
    EXPECT_EQ(tab(0).lines()[1]->row(), 1);
}

TEST_F(MacroEditorTest, ChangingTheKindEmptiesTheRow)
{
    open(macro_keyboard(3, 64, THREE_MACROS));
    // The row object outlives a change of kind but its action_ui() does not stay the same, so that
    // is fetched again after each change.
    auto& line = *tab(0).lines()[0];
    line.select_type()->setCurrentText("Text");
    auto* text = dynamic_cast<kelo::ActionTextUI*>(line.action_ui());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text_field()->text(), "");
    // Going back to Tap does not bring back KC_A and KC_B. The empty row differs from the stored
    // macro, hence the star at the end.
    line.select_type()->setCurrentText("Tap");
    EXPECT_TRUE(sequence(0, 0).sequence().isEmpty());
    EXPECT_TRUE(sequence(0, 0).key_widgets().empty());
    EXPECT_EQ(title(0), "M0*");
}

// A keycode the protocol does not take is ignored and the key keeps what it had: KC_ENTER in the
// row made by on_tap_enter(), KC_TRNS in a key just added.
TEST_F(MacroEditorTest, TheProtocolDecidesTheKindsAndTheKeycodesOffered)
{
    struct Case {
        uint32_t kelo_protocol;
        int kinds;
        bool takes_non_basic;
    };
    // The cases sit on both sides of each limit: protocol 2 adds a fifth kind of row, and protocol
    // 5 is the first to take keycodes such as MO(1).
    for (const Case c : {Case{1, 4, false}, Case{2, 5, false}, Case{4, 5, false}, Case{5, 5, true}}) {
        open(macro_keyboard(1, 64, {}, c.kelo_protocol));
        tab(0).on_tap_enter();
        EXPECT_EQ(tab(0).lines()[0]->select_type()->count(), c.kinds) << c.kelo_protocol;
        sequence(0, 0).key_widgets()[0]->set_keycode("MO(1)");
        EXPECT_EQ(sequence(0, 0).sequence()[0], c.takes_non_basic ? "MO(1)" : "KC_ENTER") << c.kelo_protocol;

        // A row whose kind changed takes the same rule.
        tab(0).lines()[0]->select_type()->setCurrentText("Down");
        sequence(0, 0).on_add();
        sequence(0, 0).key_widgets()[0]->set_keycode("MO(1)");
        EXPECT_EQ(sequence(0, 0).sequence()[0], c.takes_non_basic ? "MO(1)" : "KC_TRNS") << c.kelo_protocol;
    }
}

// Stock firmware of VIA 11 on stores delays as digits ended by '|' behind
// its prefix; the editor offers them there as it does on the extension, and
// what is saved is what the firmware's format holds, read back the same.
TEST_F(MacroEditorTest, StockFirmwareMacrosHoldDelays)
{
    struct Case {
        int via;
        bool delays;
    };
    for (const Case c : {Case{10, false}, Case{12, true}, Case{13, true}}) {
        // Without the extension the definition is handed over from the host side, parsed from the
        // same options so that it matches the simulated keyboard.
        kelo::sim::SimOptions options = macro_keyboard(2, 64);
        options.extension = false;
        options.via_protocol = static_cast<uint16_t>(c.via);
        const auto definition = nlohmann::ordered_json::parse(options.definition.toStdString());
        MacroRecorder& e = open(options, definition);
        ASSERT_TRUE(e.valid()) << c.via;

        tab(0).on_add();
        const QComboBox& kinds = *tab(0).lines()[0]->select_type();
        // findText() gives -1 when the entry is missing, so any index from 0 up means delays are
        // offered.
        EXPECT_EQ(kinds.findText("Delay (ms)") >= 0, c.delays) << c.via;
        apply_text(1, R"([["text", "a"], ["delay", 250], ["tap", "KC_B"]])");
        if (!c.delays) {
            // The text window keeps the text and says why beside it.
            kelo::TextboxWindow* window = tab(1).dlg_textbox();
            ASSERT_NE(window, nullptr) << c.via;
            EXPECT_TRUE(window->error_label()->isVisible()) << c.via;
            EXPECT_EQ(window->error_label()->text(), "The macros of this keyboard cannot hold delays.");
            EXPECT_TRUE(tab(1).actions().empty());
            // The refused text leaves the window open, so it is closed before the next pass
            // replaces the fixture. The rest of the loop saves delays and does not apply to this
            // case.
            window->reject();
            continue;
        }
        EXPECT_TRUE(fixture->boxes.shown().empty()) << fixture->boxes.texts().join('|').toStdString();
        tab(0).lines()[0]->select_type()->setCurrentText("Delay (ms)");
        dynamic_cast<kelo::ActionDelayUI*>(tab(0).lines()[0]->action_ui())->spin_box()->setValue(1000);
        e.btn_save()->click();
        EXPECT_TRUE(fixture->host.errors.empty());

        // "1000|" and "a", "250|", tap of 0x05, each macro ended by a zero.
        const QByteArray stored = QByteArray::fromHex("0104313030307c"
                                                      "00"
                                                      "61"
                                                      "01043235307c"
                                                      "010105"
                                                      "00");
        // The stored part is 19 bytes: 8 for the first macro and 11 for the second, zeros
        // included. Comparing the full 64 also demands that the other 45 be zero.
        EXPECT_EQ(sim_buffer(), stored + QByteArray(64 - stored.size(), '\0')) << sim_buffer().toHex().toStdString();
        // Reads the keyboard again into the same editor, so the actions below come from the stored
        // bytes and not from the rows typed before.
        fixture->reopen();
        EXPECT_EQ(tab(0).actions(), (Macro{ActionDelay(1000)})) << c.via;
        EXPECT_EQ(tab(1).actions(), (Macro{ActionText("a"), ActionDelay(250), kelo::ActionTap({"KC_B"})})) << c.via;
    }
}

TEST_F(MacroEditorTest, TheTextWindowShowsTheMacroAndAppliesWhatIsTyped)
{
    open(macro_keyboard(3, 64, THREE_MACROS));
    // Opening the window and rejecting it must leave the macro alone. The text comes up selected,
    // so typing or pasting replaces it at once.
    tab(0).on_text_window();
    ASSERT_NE(tab(0).dlg_textbox(), nullptr);
    EXPECT_EQ(tab(0).dlg_textbox()->getText(), R"([["tap", "KC_A", "KC_B"]])");
    EXPECT_TRUE(tab(0).dlg_textbox()->editor()->textCursor().hasSelection());
    tab(0).dlg_textbox()->reject();
    EXPECT_EQ(tab(0).lines().size(), 1u);

    // Entries of an unknown kind ("bogus") and entries that are not arrays ("x") are skipped
    // without a message, so six entries give four actions. A known kind with a bad argument is
    // treated differently: it refuses the whole text, as the next test shows.
    apply_text(0, R"([["text", "é!"], ["bogus", 1], ["delay", 250], ["down", "KC_LSHIFT"], "x", ["tap", "KC_B"]])");
    EXPECT_EQ(tab(0).actions(),
              (Macro{ActionText("é!"), ActionDelay(250), ActionDown({"KC_LSHIFT"}), ActionTap({"KC_B"})}));
    EXPECT_EQ(kelo::macro_to_text(tab(0).actions()),
              R"([["text", "\u00e9!"], ["delay", 250], ["down", "KC_LSHIFT"], ["tap", "KC_B"]])");
    EXPECT_TRUE(fixture->boxes.shown().empty());

    // Fewer than 6 characters stand for no actions.
    for (const QString& text : {QString(), QStringLiteral("[   ]")}) {
        // Puts an action in place first, so that the empty result can only come from the short
        // text. "[   ]" has 5 characters and falls under the limit of 6.
        apply_text(2, R"([["text", "x"]])");
        apply_text(2, text);
        EXPECT_TRUE(tab(2).actions().empty()) << text.toStdString();
    }
}

// The window stays open with the user's text and the reason beside it, so the text can be mended rather than typed
// again.
TEST_F(MacroEditorTest, TextThatCannotBeTakenIsExplainedBesideItAndLeavesTheMacroAsItWas)
{
    struct Case {
        uint32_t kelo_protocol;
        QString text;
        QString message_start;
    };
    // 300 * 1024 is 307200 characters inside well-formed JSON, so only the length can be the
    // reason for refusing it.
    const QString huge = QStringLiteral("[[\"text\", \"%1\"]]").arg(QString(300 * 1024, QLatin1Char('a')));
    // The protocol of a case matters where the refusal depends on it: 4 still lacks keycodes like
    // MO(1), and 1 lacks delays. The MO(1) text needs the R"j( delimiter because it contains )"
    // itself, which would end a plain raw string early.
    const Case cases[] = {
        {6, R"([["text", "hi"])", "The macro text is not valid JSON"},
        {6, R"({"text": "hi"})", "The macro text must be a JSON array"},
        {6, R"([["text", "ok"], ["tap", 4]])", "The macro text holds an action that cannot be read"},
        {6, R"([["text", "ok"], ["tap", "KC_NOT_A_KEY"]])", "The macro uses KC_NOT_A_KEY, which is not a keycode."},
        {4, R"j([["tap", "MO(1)"]])j", "MO(1) cannot be used in a macro of this keyboard"},
        {1, R"([["delay", 100]])", "The macros of this keyboard cannot hold delays."},
        {6, R"([["delay", 70000]])", "A delay of 70000 ms cannot be stored"},
        {6, huge, "The macro text is too long"},
        {6, QStringLiteral("[[[[[[[[\"x\"]]]]]]]]"), "The macro text nests deeper"},
    };
    for (const Case& c : cases) {
        open(macro_keyboard(3, 64, THREE_MACROS, c.kelo_protocol));
        // In the cases that begin with a good "ok" action, comparing with this copy shows that a
        // text is taken whole or not at all.
        const Macro before = tab(0).actions();
        apply_text(0, c.text);
        EXPECT_EQ(tab(0).actions(), before) << c.text.left(60).toStdString();
        EXPECT_TRUE(fixture->boxes.shown().empty()) << c.text.left(60).toStdString();
        kelo::TextboxWindow* window = tab(0).dlg_textbox();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->getText(), c.text);
        EXPECT_TRUE(window->error_label()->isVisible());
        // Only the start of the message is compared, which leaves room for details after it.
        EXPECT_TRUE(window->error_label()->text().startsWith(c.message_start))
            << window->error_label()->text().toStdString();
        // Mended, the text is taken and the window ends.
        window->editor()->setPlainText(QStringLiteral(R"([["text", "mended"]])"));
        // The same window is accepted a second time, so a refusal must leave it able to try again.
        window->accept();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(tab(0).actions().size(), 1u);
    }
}

TEST_F(MacroEditorTest, TheTextWindowExportsNothingOntoWhatIsNotARegularFile)
{
    open(macro_keyboard(3, 64, THREE_MACROS));
    QTemporaryDir dir;
    const auto targets = kelo::test::non_regular_files(QDir(dir.path()));
    ASSERT_EQ(targets.size(), 3u);
    for (const kelo::test::NonRegularFile& target : targets) {
        SCOPED_TRACE(target.what);
        // These answers live for one pass and nest inside the fixture's own. The message therefore
        // lands in the local `boxes`, not in fixture->boxes.
        kelo::FileDialogAnswers files{target.path};
        kelo::MessageBoxAnswers boxes;
        tab(2).on_text_window();
        tab(2).dlg_textbox()->on_export();
        tab(2).dlg_textbox()->reject();

        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.texts()[0], "cannot write " + target.path +
                                        ": it is not a regular file (a device, a pipe, a socket or a folder), so it "
                                        "is left as it is; choose a file name instead");
        // The target must still be of the same type, which shows the export did not put a regular
        // file in its place.
        EXPECT_EQ(kelo::test::file_type(target.path), target.type);
    }
}

TEST_F(MacroEditorTest, TheTextWindowExportsAndImportsKeloMacroFiles)
{
    open(macro_keyboard(3, 64, THREE_MACROS));
    QTemporaryDir dir;
    const QString path = dir.filePath("m.kmc");
    // Two answers, used in order: the first for the export's save dialog, the second for the
    // import's open dialog.
    kelo::FileDialogAnswers files{path, path};

    tab(2).on_text_window();
    tab(2).dlg_textbox()->on_export();
    tab(2).dlg_textbox()->reject();
    ASSERT_EQ(files.shown().size(), 1u);
    EXPECT_EQ(files.shown()[0].mode, kelo::FileDialogRequest::Mode::Save);
    EXPECT_EQ(files.shown()[0].default_suffix, "kmc");
    EXPECT_EQ(files.shown()[0].name_filter, "Kelo macro (*.kmc)");
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), R"([["text", "hi"]])");

    // Importing only fills the window; the macro of page 0 changes from its taps to "hi" when the
    // window is accepted.
    tab(0).on_text_window();
    tab(0).dlg_textbox()->on_import();
    EXPECT_EQ(files.shown()[1].mode, kelo::FileDialogRequest::Mode::Open);
    tab(0).dlg_textbox()->accept();
    EXPECT_EQ(tab(0).actions(), (Macro{ActionText("hi")}));
}

TEST_F(MacroEditorTest, SaveWritesExactlyTheEditedMacrosAndClearsTheMarks)
{
    MacroRecorder& e = open(macro_keyboard(3, 100, THREE_MACROS));
    const QByteArray untouched_tail(100 - THREE_MACROS.size(), '\0');
    sequence(0, 0).key_widgets()[0]->set_keycode("LCTL(KC_C)");
    tab(1).on_add();
    dynamic_cast<kelo::ActionTextUI*>(tab(1).lines()[0]->action_ui())->text_field()->setText("hello");
    tab(1).on_add();
    tab(1).lines()[1]->select_type()->setCurrentText("Delay (ms)");
    dynamic_cast<kelo::ActionDelayUI*>(tab(1).lines()[1]->action_ui())->spin_box()->setValue(1000);
    tab(2).on_tap_enter();
    EXPECT_EQ(title(0), "M0*");
    EXPECT_EQ(title(1), "M1*");
    EXPECT_EQ(title(2), "M2*");

    // Copied before the save, so that the stored bytes and the reopened editor are compared with
    // what the user had entered.
    const std::vector<Macro> edited{tab(0).actions(), tab(1).actions(), tab(2).actions()};
    // Made by the same serializer the keyboard object offers, so this test covers the transfer and
    // not the encoding. The stock firmware test checks stored bytes against literal ones.
    const QByteArray expected = fixture->keyboard().macros().macros_serialize(edited);
    ASSERT_TRUE(e.btn_save()->isEnabled());
    e.btn_save()->click();

    EXPECT_EQ(sim_buffer().left(expected.size()), expected);
    // The host's copy has to follow the write as well.
    EXPECT_EQ(fixture->keyboard().macros().macro(), expected);
    EXPECT_EQ(title(0), "M0");
    EXPECT_EQ(title(1), "M1");
    EXPECT_EQ(title(2), "M2");
    EXPECT_FALSE(e.btn_save()->isEnabled());
    EXPECT_TRUE(fixture->host.errors.empty());
    // The keyboard gives back what was written.
    fixture->reopen();
    EXPECT_EQ(std::vector<Macro>({tab(0).actions(), tab(1).actions(), tab(2).actions()}), edited);
}

TEST_F(MacroEditorTest, RevertShowsWhatTheKeyboardHoldsAgain)
{
    MacroRecorder& e = open(macro_keyboard(3, 64, THREE_MACROS));
    const std::vector<Macro> stored{tab(0).actions(), tab(1).actions(), tab(2).actions()};
    tab(0).clear();
    tab(1).on_tap_enter();
    ASSERT_TRUE(e.btn_save()->isEnabled());
    // Drops the requests made while opening, so the checks below see only what reverting sends.
    fixture->sim().clear_request_log();

    e.btn_revert()->click();

    // Revert asks the keyboard for its buffer again instead of relying on the host's copy, and it
    // must not write anything.
    EXPECT_TRUE(reports(fixture->sim(), kelo::CMD_VIA_MACRO_GET_BUFFER));
    EXPECT_FALSE(reports(fixture->sim(), kelo::CMD_VIA_MACRO_SET_BUFFER));
    EXPECT_EQ(std::vector<Macro>({tab(0).actions(), tab(1).actions(), tab(2).actions()}), stored);
    EXPECT_EQ(title(0), "M0");
    EXPECT_EQ(title(1), "M1");
    EXPECT_FALSE(e.btn_save()->isEnabled());
}

TEST_F(MacroEditorTest, SaveOnALockedKeyboardUnlocksItFirst)
{
    auto options = macro_keyboard(3, 64, THREE_MACROS);
    options.unlocked = false;
    options.unlock_keys = {{0, 0}};
    options.unlock_counter = 2;
    MacroRecorder& e = open(options);
    tab(1).on_tap_enter();
    // The unlock key is held down before the click because the click returns only after unlocking
    // and writing are done; nothing could press it in between.
    fixture->sim().state().pressed = {{0, 0}};
    kelo::ScopedUnlockForm form(std::make_shared<kelo::PollingUnlockForm>(0, 20));
    fixture->sim().clear_request_log();

    e.btn_save()->click();

    const auto log = fixture->sim().request_log();
    // Gives the index of the first match, or log.size() when there is none.
    const auto first = [&](auto is) { return std::find_if(log.begin(), log.end(), is) - log.begin(); };
    const auto unlock_start = first([](const auto& r) {
        return static_cast<uint8_t>(r.report[1]) == 0xFE &&
               static_cast<uint8_t>(r.report[2]) == kelo::CMD_KELO_UNLOCK_START;
    });
    const auto write =
        first([](const auto& r) { return static_cast<uint8_t>(r.report[1]) == kelo::CMD_VIA_MACRO_SET_BUFFER; });
    // Both indexes are checked against the size first. Without that, a write that never happened
    // would have index log.size() and pass as coming after the unlock.
    ASSERT_LT(unlock_start, static_cast<long>(log.size()));
    ASSERT_LT(write, static_cast<long>(log.size()));
    EXPECT_LT(unlock_start, write);
    EXPECT_TRUE(fixture->sim().state().unlocked);
    EXPECT_EQ(title(1), "M1");
}

TEST_F(MacroEditorTest, AFailedSaveShowsTheErrorAndKeepsTheEdits)
{
    MacroRecorder& e = open(macro_keyboard(3, 64, THREE_MACROS));
    tab(1).on_tap_enter();
    const Macro edited = tab(1).actions();
    // The simulated keyboard stops answering, so the save fails. It must report one error and keep
    // the edits, the star and the enabled Save button.
    fixture->sim().faults().never_answer = true;

    e.btn_save()->click();

    ASSERT_EQ(fixture->host.errors.size(), 1u);
    EXPECT_EQ(tab(1).actions(), edited);
    EXPECT_EQ(title(1), "M1*");
    EXPECT_TRUE(e.btn_save()->isEnabled());
    // The host's copy may change only after a successful write. If it took the edits now, they
    // would look stored and the star would vanish.
    EXPECT_EQ(fixture->keyboard().macros().macro(), THREE_MACROS);

    // Once the keyboard answers again, the same edits go out.
    fixture->sim().faults().never_answer = false;
    // Nothing is entered again before this second click, so the edits that go out are those kept
    // from the failed save.
    e.btn_save()->click();
    EXPECT_EQ(title(1), "M1");
    const QByteArray expected =
        fixture->keyboard().macros().macros_serialize({tab(0).actions(), edited, tab(2).actions()});
    EXPECT_EQ(sim_buffer().left(expected.size()), expected);
}

} // namespace
