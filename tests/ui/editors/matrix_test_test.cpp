/*
 * Runs a MatrixTest editor against a simulated keyboard and checks what it draws, what it requests
 * and which messages it shows. A test sets the pressed keys in the simulator, calls poll() with a
 * time in milliseconds of its own choosing, and reads the drawn keys back. Handing in the time
 * makes press and bounce counts exact; where polling by the timer is itself the subject, the event
 * loop runs instead. Locked, stock, unplugged and older keyboards are set up through the
 * simulator's options or by cutting the connection.
 */
#include "ui/editors/matrix_test/matrix_test.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "support/test_definitions.h"
#include "ui/support/editor_fixture.h"
#include "ui/widgets/keyboard_widget.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {

using kelo::MatrixTest;
using kelo::test::EditorFixture;

// A keyboard with a key at every position of the matrix, so each pressed position has a widget to
// show it. It is unlocked by default because a locked one is not asked for its matrix.
kelo::sim::SimOptions grid(int rows, int cols, bool unlocked = true)
{
    kelo::sim::SimOptions options;
    options.definition = QByteArray::fromStdString(
        kelo::test::grid_definition(rows, cols, kelo::test::all_positions(rows, cols)).dump());
    options.layers = 1;
    options.unlocked = unlocked;
    return options;
}

// The (row, col) of every drawn key in the given state.
std::set<std::pair<int, int>> keys_where(const MatrixTest& editor, bool (kelo::KeyWidget::*state)() const)
{
    // A set makes the comparison independent of the order of the widgets. Row and column are
    // dereferenced unchecked, which holds because every key of a grid has a matrix position.
    std::set<std::pair<int, int>> out;
    for (const kelo::KeyWidget* key : editor.keyboard_widget()->widgets())
        if ((key->*state)())
            out.emplace(*key->desc().row, *key->desc().col);
    return out;
}

// Counts the matrix reads among the logged requests. Tests clear the log first, so that requests
// made while opening the keyboard do not count.
int matrix_requests(const kelo::sim::SimKeyboard& sim)
{
    int count = 0;
    // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
    for (const auto& request : sim.request_log())
        count += request.report[1] == 0x02 && request.report[2] == 0x03;
    return count;
}

class MatrixTestTest : public testing::Test {
protected:
    // The fixture is passed in because each test sets up its own keyboard; it has to outlive the
    // returned reference.
    MatrixTest& place(EditorFixture& fixture) { return fixture.place(new MatrixTest(nullptr)); }
};

TEST_F(MatrixTestTest, PressedKeysAreDrawnPressedAndStayHighlightedUntilReset)
{
    EditorFixture fixture(grid(2, 3));
    MatrixTest& editor = place(fixture);
    ASSERT_TRUE(editor.valid());

    fixture.sim().state().pressed = {{0, 1}, {1, 2}};
    editor.poll(0);
    EXPECT_EQ(keys_where(editor, &kelo::KeyWidget::pressed), (std::set<std::pair<int, int>>{{0, 1}, {1, 2}}));
    EXPECT_EQ(keys_where(editor, &kelo::KeyWidget::on), (std::set<std::pair<int, int>>{{0, 1}, {1, 2}}));

    fixture.sim().state().pressed = {{1, 0}};
    editor.poll(100);
    EXPECT_EQ(keys_where(editor, &kelo::KeyWidget::pressed), (std::set<std::pair<int, int>>{{1, 0}}));
    // pressed() follows the latest poll alone, while on() gathers each key seen since the last
    // reset: {0, 1} and {1, 2} from the first poll plus {1, 0} from the second.
    EXPECT_EQ(keys_where(editor, &kelo::KeyWidget::on), (std::set<std::pair<int, int>>{{0, 1}, {1, 0}, {1, 2}}));
    EXPECT_EQ(editor.presses().presses({0, 1}), 1);

    // The simulator still holds {1, 0} down, but nothing polls after the click, so the cleared
    // state is what remains to be seen.
    editor.reset_button()->click();
    EXPECT_TRUE(keys_where(editor, &kelo::KeyWidget::pressed).empty());
    EXPECT_TRUE(keys_where(editor, &kelo::KeyWidget::on).empty());
    EXPECT_EQ(editor.presses().presses({0, 1}), 0);
}

TEST_F(MatrixTestTest, RowsOfTwoBytesAreDecodedRight)
{
    EditorFixture fixture(grid(2, 10));
    MatrixTest& editor = place(fixture);
    ASSERT_TRUE(editor.valid());
    // Ten columns need two bytes per row, and these keys lie on both sides of the border between
    // columns 7 and 8. With the bytes swapped, {0, 9} would appear as {0, 1} and {0, 0} as {0, 8}.
    const std::set<std::pair<int, int>> down{{0, 0}, {0, 9}, {1, 7}, {1, 8}};
    fixture.sim().state().pressed = down;

    editor.poll(0);

    EXPECT_EQ(keys_where(editor, &kelo::KeyWidget::pressed), down);
}

TEST_F(MatrixTestTest, PollsOnlyWhileItsTabIsShownAndTakesTheKeyboardMeanwhile)
{
    EditorFixture fixture(grid(1, 2));
    MatrixTest& editor = place(fixture);
    // Placing the editor alone does not start polling; activate() does.
    EXPECT_FALSE(editor.timer()->isActive());

    editor.activate();
    EXPECT_TRUE(editor.timer()->isActive());
    EXPECT_EQ(editor.timer()->interval(), 20);
    EXPECT_TRUE(editor.takes_keys());

    fixture.sim().state().pressed = {{0, 1}};
    fixture.sim().clear_request_log();
    // No poll() is called here: the wait runs the event loop and the timer has to do the work. In
    // a grid of one row, widget 1 is the key {0, 1}.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.keyboard_widget()->widgets()[1]->pressed(); }, 5000));
    // The timer may fire more than once before the wait ends, so the exact number is left open.
    EXPECT_GE(matrix_requests(fixture.sim()), 1);

    editor.deactivate();
    EXPECT_FALSE(editor.timer()->isActive());
    EXPECT_FALSE(editor.takes_keys());
}

TEST_F(MatrixTestTest, ALockedKeyboardOffersUnlockAndIsNotAskedForItsMatrix)
{
    auto options = grid(1, 3, false);
    options.unlock_keys = {{0, 2}};
    options.unlock_counter = 2;
    EditorFixture fixture(options);
    MatrixTest& editor = place(fixture);
    // Clears what opening and placing sent, so the counts below cover only the polls and the
    // unlock.
    fixture.sim().clear_request_log();

    editor.poll(0);
    EXPECT_FALSE(editor.unlock_label()->isHidden());
    EXPECT_FALSE(editor.unlock_button()->isHidden());
    EXPECT_EQ(editor.unlock_label()->text(), QStringLiteral("Unlock the keyboard before testing:"));
    EXPECT_EQ(matrix_requests(fixture.sim()), 0);

    // The user holds the named key through the unlock.
    fixture.sim().state().pressed = {{0, 2}};
    // The form has to be in place before the click. Unlocking finishes within the click, since the
    // next line checks the result without waiting.
    kelo::ScopedUnlockForm form(std::make_shared<kelo::PollingUnlockForm>(0, 10));
    editor.unlock_button()->click();
    ASSERT_TRUE(fixture.sim().state().unlocked);

    editor.poll(20);
    EXPECT_TRUE(editor.unlock_label()->isHidden());
    EXPECT_TRUE(editor.unlock_button()->isHidden());
    // The editor was never activated, so no timer adds requests and the count is exactly the one
    // from this poll.
    EXPECT_EQ(matrix_requests(fixture.sim()), 1);
    // The key held for the unlock is still down and is therefore drawn like any other pressed key.
    EXPECT_EQ(keys_where(editor, &kelo::KeyWidget::pressed), (std::set<std::pair<int, int>>{{0, 2}}));
}

TEST_F(MatrixTestTest, ABouncingSwitchIsReportedWithItsCounts)
{
    auto options = grid(1, 3);
    options.bouncing = {{0, 1}};
    EditorFixture fixture(options);
    MatrixTest& editor = place(fixture);

    // Four polls 20 ms apart: the worn switch reads closed, open, closed, open.
    for (qint64 t = 0; t <= 60; t += 20)
        editor.poll(t);

    const kelo::KeyWidget& worn = *editor.keyboard_widget()->widgets()[1];
    // The key goes from open to closed at 0 and at 40 ms, which makes two presses. They are 40 ms
    // apart, under the limit of 50, so the second counts as one chatter.
    EXPECT_EQ(editor.presses().presses({0, 1}), 2);
    EXPECT_EQ(editor.presses().chatters({0, 1}), 1);
    EXPECT_EQ(worn.text(), QStringLiteral("!1"));
    EXPECT_EQ(worn.tooltip(), QStringLiteral("Pressed 2 times; 1 of the presses came within 50 ms of the one before: "
                                             "the switch may be worn or bouncing."));
    // The last reading, at 60 ms, was open, yet the highlight stays until a reset.
    EXPECT_TRUE(worn.on());
    // The others were never pressed and show nothing.
    EXPECT_TRUE(editor.keyboard_widget()->widgets()[0]->tooltip().isEmpty());
}

TEST_F(MatrixTestTest, AKeyboardThatStopsAnsweringEndsPollingAndSaysSo)
{
    EditorFixture fixture(grid(1, 2));
    MatrixTest& editor = place(fixture);
    editor.activate();
    // Done after activate(), so a running timer is there to be stopped.
    fixture.backend->unplug(fixture.sim().options().path);

    editor.poll(0);

    EXPECT_FALSE(editor.timer()->isActive());
    EXPECT_FALSE(editor.stopped_label()->isHidden());
    // Only the beginning is compared, as the text goes on with the reason for the failure.
    EXPECT_TRUE(editor.stopped_label()->text().startsWith(
        QStringLiteral("The keyboard stopped answering, so testing has stopped: ")))
        << editor.stopped_label()->text().toStdString();
    // Leaving the tab has to work even though polling has already ended.
    editor.deactivate();
}

struct StockCase {
    int via_protocol;
    int rows;
    int cols;
};

TEST_F(MatrixTestTest, AStockFirmwareKeyboardIsTestedWithoutUnlockInTheFormOfItsVersion)
{
    // VIA 11 answers in one request; VIA 12 row by row from an offset, here
    // in two requests for 10 rows of 3 bytes.
    for (const StockCase& c : {StockCase{11, 2, 10}, StockCase{12, 10, 24}}) {
        // Left locked on purpose: without the extension there is no unlock to ask for, so the
        // matrix must be read all the same.
        auto options = grid(c.rows, c.cols, false);
        options.extension = false;
        options.via_protocol = static_cast<uint16_t>(c.via_protocol);
        // Handed to the fixture separately, because stock firmware does not supply its own
        // definition.
        const auto definition = nlohmann::ordered_json::parse(options.definition.toStdString());
        EditorFixture fixture(options, definition);
        MatrixTest& editor = place(fixture);
        ASSERT_TRUE(editor.valid()) << c.via_protocol;
        EXPECT_TRUE(editor.unlock_label()->isHidden());
        EXPECT_TRUE(editor.unlock_button()->isHidden());
        EXPECT_FALSE(editor.stock_firmware_label()->isHidden());

        // Nothing seen pressed yet: the line about stock firmware stays.
        editor.poll(0);
        EXPECT_FALSE(editor.stock_firmware_label()->isHidden());

        // The first and last key of the matrix. With 10 rows of 3 bytes the last one sits in the
        // final row, so it shows up only if the second request is made and placed at the right
        // offset.
        const std::set<std::pair<int, int>> down{{0, 0}, {c.rows - 1, c.cols - 1}};
        fixture.sim().state().pressed = down;
        fixture.sim().clear_request_log();
        editor.poll(20);

        EXPECT_EQ(keys_where(editor, &kelo::KeyWidget::pressed), down) << c.via_protocol;
        EXPECT_TRUE(editor.stock_firmware_label()->isHidden());
        EXPECT_TRUE(editor.unlock_button()->isHidden());
        EXPECT_EQ(matrix_requests(fixture.sim()), c.via_protocol >= 12 ? 2 : 1);
        // The log was cleared just before the last poll, so this covers that poll alone. A report
        // carries one leading byte that a reply does not, hence index 1 for the one and 0 for the
        // other.
        for (const auto& request : fixture.sim().request_log()) {
            EXPECT_NE(static_cast<uint8_t>(request.report[1]), 0xFE) << "no unlock status for stock firmware";
            EXPECT_NE(static_cast<uint8_t>(request.reply->at(0)), 0xFF) << "the firmware knew every request";
        }
    }
}

TEST_F(MatrixTestTest, KeyboardsBelowTheTestersVersionHaveNoTab)
{
    auto options = grid(1, 2);
    options.kelo_protocol = 2;
    EditorFixture fixture(options);
    MatrixTest& editor = place(fixture);

    EXPECT_FALSE(editor.valid());
    // The keyboard widget exists even for an editor that is not valid, but it is disabled.
    EXPECT_FALSE(editor.keyboard_widget()->isEnabled());
}

} // namespace
