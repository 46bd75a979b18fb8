#include "ui/editors/keymap/keymap_editor.h"

#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layout_backup.h"
#include "sim/sim_options.h"
#include "support/test_data.h"
#include "ui/editor_container.h"
#include "ui/editors/layout_options/layout_editor.h"
#include "ui/support/editor_fixture.h"
#include "ui/support/paint_counter.h"
#include "ui/themes.h"
#include "ui/widgets/any_keycode_dialog.h"
#include "ui/widgets/drawn_key.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/square_button.h"
#include "ui/widgets/tabbed_keycodes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

using kelo::KeyboardWidget;
using kelo::KeymapEditor;
using kelo::KeyWidget;
using kelo::LayoutEditor;
using kelo::test::EditorFixture;

// The simulator stores numbers while the editor deals in names, so expected values are converted
// here.
int number(const char* code)
{
    return kelo::Keycode::deserialize(QString::fromLatin1(code));
}

// The demo keyboard (4 × 6 matrix, an encoder, two layout options, a rotated key), with a keymap of our choosing:
// row r, column c of layer l holds the number given by `at`.
kelo::sim::SimOptions demo_with(const std::function<uint16_t(int, int, int)>& at)
{
    kelo::sim::SimOptions options = EditorFixture::demo_keyboard();
    // The loops push layer first, then row, then column, so a key sits at (l * 4 + r) * 6 + c:
    // layer 1, row 2, column 3 is entry 39. The 4 and 6 are the demo matrix and have to change
    // with it.
    std::vector<uint16_t> keymap;
    for (int l = 0; l < options.layers; ++l)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 6; ++c)
                keymap.push_back(at(l, r, c));
    options.keymap = keymap;
    return options;
}

// The keymap editor as the window shows it: the layout options editor rebuilt first, then the keymap editor.
class KeymapEditorTest : public testing::Test {
protected:
    void open(kelo::sim::SimOptions options = EditorFixture::demo_keyboard())
    {
        // The layout options editor gets the keyboard before the keymap editor is built on top of
        // it, since the latter is handed a pointer to it.
        fixture = std::make_unique<EditorFixture>(std::move(options));
        layout.rebuild(fixture->entry_pointer());
        editor = &fixture->place(new KeymapEditor(&layout));
    }

    // A 75 % board of the corpus with a knob, on stock firmware of `via`,
    // its definition loaded by hand.
    void open_stock_knob_keyboard(int via)
    {
        kelo::sim::SimOptions options = kelo::sim::options_for_definition_file(
            kelo::test::data_path("corpus/definitions-v3/drop__sense75__sense75.json"));
        options.extension = false;
        options.via_protocol = static_cast<uint16_t>(via);
        options.serial_number = QStringLiteral("not-a-marker");
        const auto definition = nlohmann::ordered_json::parse(options.definition.toStdString());
        fixture = std::make_unique<EditorFixture>(options, definition);
        layout.rebuild(fixture->entry_pointer());
        editor = &fixture->place(new KeymapEditor(&layout));
    }

    uint16_t sim_key(int layer, int row, int col) const
    {
        // Reads the simulated keyboard itself, not the program's copy, so a change that was drawn
        // but never sent shows up here as the old number.
        const auto& state = fixture->sim().state();
        return state.keymap.at(static_cast<size_t>(state.keymap_index(layer, row, col)));
    }

    KeyboardWidget& view() const { return *editor->container(); }

    // The drawn keys of variant `option` of layout option `index`.
    int count_option(int index, int option) const
    {
        int n = 0;
        for (const KeyWidget* key : view().widgets())
            n += key->desc().layout_index == index && key->desc().layout_option == option ? 1 : 0;
        return n;
    }

    KeyWidget* key_at(int row, int col) const
    {
        // Returns the first match, which matters when several drawn keys share a matrix position.
        // A miss uses ADD_FAILURE because the fatal assertions of GoogleTest need a function that
        // returns void.
        for (KeyWidget* key : view().widgets())
            if (key->desc().row == row && key->desc().col == col)
                return key;
        ADD_FAILURE() << "no key " << row << "," << col;
        return nullptr;
    }

    KeyWidget* encoder(int index, int direction) const
    {
        // The two directions of an encoder are separate widgets, so both numbers are needed to
        // pick one.
        for (KeyWidget* key : view().widgets())
            if (key->desc().encoder_idx == index && key->desc().encoder_dir == direction)
                return key;
        ADD_FAILURE() << "no encoder " << index << "/" << direction;
        return nullptr;
    }

    // Clicks a key where it is drawn: its whole key, or the inner part of a masked key.
    void click(const KeyWidget* key, bool inner = false)
    {
        const QRectF part =
            inner ? QRectF(key->mask_rect())
                  : QRectF(key->nonmask_rect().isValid() && key->masked() ? key->nonmask_rect() : key->rect());
        const QPointF local = key->rotation().map(part.center()) + QPointF(key->shift_x(), key->shift_y());
        QTest::mouseClick(&view(), Qt::LeftButton, {}, (local * view().get_scale()).toPoint());
    }

    // The button of the editor's own picker for a registry name; a visible one where the current page shows it.
    kelo::SquareButton* picker_button(const char* qmk_id) const
    {
        // A keycode can have buttons on several pages. A visible one is returned at once;
        // otherwise the last hidden match is kept, and null means there is none.
        kelo::SquareButton* found = nullptr;
        for (kelo::SquareButton* button : editor->tabbed_keycodes()->findChildren<kelo::SquareButton*>()) {
            // Buttons without a keycode are skipped before the name is read.
            if (!button->keycode() || button->keycode()->qmk_id() != QLatin1String(qmk_id))
                continue;
            if (button->isVisible())
                return button;
            found = button;
        }
        return found;
    }

    QTemporaryDir scratch;
    // Declared before `fixture` so that it is destroyed after it: the editor placed there holds a
    // pointer to this object.
    LayoutEditor layout;
    std::unique_ptr<EditorFixture> fixture;
    // Null until `open` has run; nothing in this class deletes it.
    KeymapEditor* editor = nullptr;
};

TEST_F(KeymapEditorTest, AssigningWritesToTheKeyboardAndMovesOn)
{
    open();
    // Copied before the assignment, so the expected next key comes from the order as it was at the
    // click.
    const auto order = view().widgets();
    KeyWidget* first = key_at(0, 0);
    click(first);
    ASSERT_EQ(view().active_key(), first);
    editor->set_key(QStringLiteral("KC_B"));
    EXPECT_EQ(sim_key(0, 0, 0), number("KC_B"));
    EXPECT_EQ(fixture->keyboard().layout().at({0, 0, 0}), QStringLiteral("KC_B"));
    EXPECT_EQ(first->text(), QStringLiteral("B"));
    const auto next = std::find(order.begin(), order.end(), first) + 1;
    EXPECT_EQ(view().active_key(), *next) << "the next key in keymap order";
    EXPECT_FALSE(view().active_mask());
}

TEST_F(KeymapEditorTest, ClickingAKeyThenAPickerButtonWritesAndMovesOn)
{
    open();
    KeyWidget* key = key_at(1, 1);
    click(key);
    kelo::SquareButton* button = picker_button("KC_J");
    ASSERT_NE(button, nullptr);
    // A mouse event needs a button that is on screen. One on a hidden page is triggered directly
    // instead.
    if (button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
    EXPECT_EQ(sim_key(0, 1, 1), number("KC_J"));
    EXPECT_EQ(key->text(), QStringLiteral("J"));
    EXPECT_NE(view().active_key(), key);
    EXPECT_NE(view().active_key(), nullptr);
}

TEST_F(KeymapEditorTest, AKeycodeClickPaintsTheKeyboardOnce)
{
    open();
    fixture->container().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture->container()));
    kelo::test::let_the_window_settle();
    kelo::test::PaintCounter painted(&view());
    // A key, then the picker button for it, which takes the focus from the
    // keyboard; twice.
    struct Row {
        int row;
        int col;
        const char* keycode;
    };
    for (const Row row : {Row{1, 1, "KC_J"}, Row{1, 2, "KC_K"}}) {
        KeyWidget* key = key_at(row.row, row.col);
        click(key);
        kelo::test::let_the_window_settle();
        kelo::SquareButton* button = picker_button(row.keycode);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        painted.paints = 0;
        painted.regions.clear();

        QTest::mouseClick(button, Qt::LeftButton);
        kelo::test::let_the_window_settle();

        EXPECT_EQ(sim_key(0, row.row, row.col), number(row.keycode));
        // The keyboard is drawn whole once for the new legend; the focus leaving it repaints no more than its
        // frame and the selected key.
        const long long whole = static_cast<long long>(view().width()) * view().height();
        int large = 0;
        for (const QRegion& region : painted.regions)
            large += kelo::test::PaintCounter::area(region) * 4 > whole ? 1 : 0;
        EXPECT_EQ(large, 1) << row.keycode;
        EXPECT_LE(painted.paints, 2) << row.keycode;
    }
}

TEST_F(KeymapEditorTest, TheInnerPartLimitsThePickerToBasicKeycodes)
{
    // 0x0204 is LSFT(KC_A), so the key at (2,1) has an inner part to click; the others hold plain
    // KC_A, 0x0004.
    open(demo_with([](int, int r, int c) { return r == 2 && c == 1 ? uint16_t(0x0204) : uint16_t(0x0004); }));
    click(key_at(2, 1), true);
    EXPECT_EQ(editor->tabbed_keycodes()->keycode_filter(), kelo::keycode_filter_masked);
    click(key_at(2, 1), false);
    EXPECT_EQ(editor->tabbed_keycodes()->keycode_filter(), kelo::keycode_filter_any);
    // Selects the inner part again so that the filter is the masked one before deselecting.
    // Otherwise it would already be `keycode_filter_any` and the last check would prove nothing.
    click(key_at(2, 1), true);
    editor->on_container_clicked();
    EXPECT_EQ(view().active_key(), nullptr);
    EXPECT_EQ(editor->tabbed_keycodes()->keycode_filter(), kelo::keycode_filter_any);
}

TEST_F(KeymapEditorTest, DoubleClickOpensTheAnyKeycodeDialogOnTheSelectedKey)
{
    open(demo_with([](int, int r, int c) { return r == 2 && c == 1 ? uint16_t(0x0204) : uint16_t(0x0004); }));
    KeyWidget* key = key_at(2, 1);
    click(key, true);
    // The dialog must open without blocking: control has to return here so that the test can find
    // it as a child of the view and fill it in.
    emit view().anykey();
    auto* dialog = view().findChild<kelo::AnyKeycodeDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->line_edit()->text(), QStringLiteral("KC_A")) << "starts from the inner keycode";
    dialog->line_edit()->setText(QStringLiteral("KC_Z"));
    dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    // The dialog edited the inner keycode alone, so the shift around it is kept.
    EXPECT_EQ(sim_key(0, 2, 1), number("LSFT(KC_Z)"));
    EXPECT_NE(view().active_key(), key);
}

TEST_F(KeymapEditorTest, TheSameKeycodeAgainSendsNothingButStillMovesOn)
{
    open(demo_with([](int, int, int) { return 0x0004; })); // KC_A everywhere
    KeyWidget* key = key_at(1, 1);
    click(key);
    // Cleared after the click, so an empty log means that `set_key` sent no request at all, not
    // even a read.
    fixture->sim().clear_request_log();
    editor->set_key(QStringLiteral("KC_A"));
    EXPECT_TRUE(fixture->sim().request_log().empty());
    EXPECT_NE(view().active_key(), key);
    EXPECT_NE(view().active_key(), nullptr);
}

TEST_F(KeymapEditorTest, InnerPartOfAMaskedKey)
{
    open(demo_with([](int l, int r, int c) {
        return l == 0 && r == 2 && c == 1 ? uint16_t(0x0204) : uint16_t(0x0004); // LSFT(KC_A) at (2,1)
    }));
    KeyWidget* shifted = key_at(2, 1);
    ASSERT_TRUE(shifted->masked());
    EXPECT_EQ(shifted->mask_text(), QStringLiteral("A"));

    click(shifted, true);
    ASSERT_TRUE(view().active_mask());
    editor->set_key(QStringLiteral("KC_B"));
    // The modifier stays and the low byte changes: 0x0204 becomes 0x0205.
    EXPECT_EQ(sim_key(0, 2, 1), number("LSFT(KC_B)"));
    EXPECT_EQ(fixture->keyboard().layout().at({0, 2, 1}), QStringLiteral("LSFT(KC_B)"));
    // Assigning moves the selection on, which is why the key is clicked again before each further
    // step.
    EXPECT_NE(view().active_key(), shifted);

    // A layer key cannot go inside a masked keycode: nothing is stored, the selection still moves on.
    click(shifted, true);
    fixture->sim().clear_request_log();
    editor->set_key(QStringLiteral("MO(1)"));
    EXPECT_TRUE(fixture->sim().request_log().empty());
    EXPECT_EQ(sim_key(0, 2, 1), number("LSFT(KC_B)"));
    EXPECT_NE(view().active_key(), shifted);

    // The upper part selects the whole key, which takes any keycode.
    click(shifted, false);
    EXPECT_FALSE(view().active_mask());
    editor->set_key(QStringLiteral("MO(1)"));
    EXPECT_EQ(sim_key(0, 2, 1), number("MO(1)"));
}

TEST_F(KeymapEditorTest, AnOuterKeycodeForAWholeKeyMakesItMasked)
{
    open();
    KeyWidget* key = key_at(1, 2);
    click(key);
    // The inner part is still empty here. The same widget turns masked, so `key` can be clicked
    // again and KC_C then fills the gap.
    editor->set_key(QStringLiteral("LT0(KC_NO)"));
    EXPECT_EQ(sim_key(0, 1, 2), number("LT0(KC_NO)"));
    EXPECT_TRUE(key->masked());
    click(key, true);
    EXPECT_TRUE(view().active_mask());
    editor->set_key(QStringLiteral("KC_C"));
    EXPECT_EQ(fixture->keyboard().layout().at({0, 1, 2}), QStringLiteral("LT0(KC_C)"));
}

TEST_F(KeymapEditorTest, EncoderDirection)
{
    open();
    KeyWidget* up = encoder(0, 1);
    click(up);
    ASSERT_EQ(view().active_key(), up);
    editor->set_key(QStringLiteral("KC_VOLU"));
    const auto& state = fixture->sim().state();
    // The simulator keeps both directions of an encoder in one entry, here layer 0, encoder 0,
    // with the direction as the last index. The program's copy uses layer, encoder and direction
    // as one key.
    EXPECT_EQ(state.encoders.at(static_cast<size_t>(state.encoder_index(0, 0)))[1], number("KC_VOLU"));
    EXPECT_EQ(fixture->keyboard().encoder_layout().at({0, 0, 1}), QStringLiteral("KC_VOLU"));
}

// A VIA definition's knob on stock firmware: its turns are drawn as the
// product's encoders are and mapped through the VIA encoder commands; the
// knob's own key stays its press.
TEST_F(KeymapEditorTest, AKnobOfAViaDefinitionMapsItsTurnsAndItsPress)
{
    open_stock_knob_keyboard(12);
    const auto& state = fixture->sim().state();

    KeyWidget* counter_clockwise = encoder(0, 1);
    KeyWidget* clockwise = encoder(0, 0);
    ASSERT_TRUE(counter_clockwise && clockwise);
    EXPECT_NE(dynamic_cast<kelo::EncoderWidget*>(counter_clockwise), nullptr);
    EXPECT_NE(dynamic_cast<kelo::EncoderWidget*>(clockwise), nullptr);
    // Both turns lie beside the press, which is drawn as a key of its own.
    KeyWidget* press = key_at(0, 14);
    ASSERT_TRUE(press);
    for (const KeyWidget* turn : {counter_clockwise, clockwise})
        EXPECT_FALSE(turn->polygon().boundingRect().intersects(press->polygon().boundingRect()));

    click(counter_clockwise);
    ASSERT_EQ(view().active_key(), counter_clockwise);
    editor->set_key(QStringLiteral("KC_VOLD"));
    click(clockwise);
    editor->set_key(QStringLiteral("KC_VOLU"));
    click(press);
    editor->set_key(QStringLiteral("KC_MUTE"));

    const auto& turns = state.encoders.at(static_cast<size_t>(state.encoder_index(0, 0)));
    EXPECT_EQ(turns[0], number("KC_VOLU"));
    EXPECT_EQ(turns[1], number("KC_VOLD"));
    EXPECT_EQ(sim_key(0, 0, 14), number("KC_MUTE"));
    EXPECT_EQ(clockwise->text(), kelo::Keycode::label(QStringLiteral("KC_VOLU")));
    EXPECT_TRUE(fixture->host.errors.empty());
}

// Stock firmware before VIA 10 cannot map turns: the knob is only its press.
TEST_F(KeymapEditorTest, AKnobOnFirmwareWithoutEncoderCommandsIsOnlyItsPress)
{
    open_stock_knob_keyboard(9);

    for (const KeyWidget* key : view().widgets())
        EXPECT_FALSE(key->desc().encoder_idx.has_value());
    EXPECT_NE(key_at(0, 14), nullptr);
    EXPECT_TRUE(fixture->host.errors.empty());
}

TEST_F(KeymapEditorTest, LayerSwitchClearsTheSelectionAndWritesToTheNewLayer)
{
    open();
    const auto& buttons = editor->layer_buttons();
    ASSERT_EQ(buttons.size(), 4u + 2u) << "four layers, then + and -";
    EXPECT_TRUE(buttons[0]->isChecked());
    // The shown layer's button stays enabled, so that keyboard focus on it is not lost.
    EXPECT_TRUE(buttons[0]->isEnabled());

    click(key_at(0, 3));
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    EXPECT_EQ(editor->current_layer(), 2);
    EXPECT_EQ(view().active_key(), nullptr);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons[i]->isChecked(), i == 2) << i;
        EXPECT_TRUE(buttons[i]->isEnabled()) << i;
    }
    // Clicking the shown layer again leaves it shown and checked.
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    EXPECT_EQ(editor->current_layer(), 2);
    EXPECT_TRUE(buttons[2]->isChecked());
    EXPECT_TRUE(buttons[4]->isEnabled());
    EXPECT_TRUE(buttons[5]->isEnabled());

    click(key_at(0, 3));
    editor->set_key(QStringLiteral("KC_Z"));
    EXPECT_EQ(sim_key(2, 0, 3), number("KC_Z"));
    EXPECT_NE(sim_key(0, 0, 3), number("KC_Z"));
}

// Without a mouse: the layer buttons and zoom take focus, say what they do, answer their shortcuts, and a screen
// reader's toggle action switches the layer as a click does.
TEST_F(KeymapEditorTest, LayersAndZoomWorkFromTheKeyboardAndForAScreenReader)
{
    open();
    const auto& buttons = editor->layer_buttons();
    ASSERT_EQ(buttons.size(), 4u + 2u);
    const char* names[] = {"Layer 0", "Layer 1", "Layer 2", "Layer 3", "Zoom in", "Zoom out"};
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->accessibleName(), QString::fromLatin1(names[i])) << i;
        EXPECT_NE(buttons[i]->focusPolicy() & Qt::TabFocus, 0) << i;
        EXPECT_FALSE(buttons[i]->toolTip().isEmpty()) << i;
    }

    QWidget* window = buttons[0]->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The layer buttons made for this keyboard show once the event loop has run, as they do for a user.
    QApplication::processEvents();
    QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(editor->current_layer(), 2);
    EXPECT_TRUE(buttons[2]->isChecked());
    EXPECT_FALSE(buttons[0]->isChecked());

    QAccessible::setActive(true);
    QAccessibleInterface* layer1 = QAccessible::queryAccessibleInterface(buttons[1]);
    ASSERT_NE(layer1, nullptr);
    ASSERT_NE(layer1->actionInterface(), nullptr);
    EXPECT_FALSE(layer1->state().checked);
    layer1->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(editor->current_layer(), 1);
    EXPECT_TRUE(layer1->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(buttons[2])->state().checked);
    // Toggling the shown layer off does not leave it unchecked.
    layer1->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(editor->current_layer(), 1);
    EXPECT_TRUE(buttons[1]->isChecked());

    const double scale = view().get_scale();
    QTest::keySequence(window, QKeySequence(QKeySequence::ZoomIn));
    EXPECT_GT(view().get_scale(), scale);
    QTest::keySequence(window, QKeySequence(QKeySequence::ZoomOut));
    EXPECT_DOUBLE_EQ(view().get_scale(), scale);
}

TEST_F(KeymapEditorTest, AWriteThatFailsLeavesTheDrawingAndShowsTheError)
{
    open(demo_with([](int, int, int) { return 0x0004; }));
    KeyWidget* key = key_at(0, 2);
    click(key);
    // The fault covers this one assignment. `set_key` has to return normally and report through
    // the host, or the line that lifts the fault would not be reached.
    fixture->sim().faults().never_answer = true;
    editor->set_key(QStringLiteral("KC_Q"));
    fixture->sim().faults().never_answer = false;
    EXPECT_EQ(key->text(), QStringLiteral("A"));
    // The keyboard never answered: the copy, and so the drawing, keep what was confirmed.
    EXPECT_EQ(fixture->keyboard().layout().at({0, 0, 2}), QStringLiteral("KC_A"));
    ASSERT_EQ(fixture->host.errors.size(), 1u);
    EXPECT_EQ(view().active_key(), key) << "the selection stays for another try";
}

TEST_F(KeymapEditorTest, ScaleButtonsKeepASmallPositiveMinimum)
{
    open();
    // Counted from the end, so the positions hold for any number of layers: minus is last, plus
    // just before it.
    QPushButton* minus = editor->layer_buttons().back();
    QPushButton* plus = editor->layer_buttons()[editor->layer_buttons().size() - 2];
    const QSize normal = view().minimumSizeHint();
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view().get_scale(), 1.1);
    EXPECT_GT(view().minimumSizeHint().width(), normal.width());
    // More clicks than needed on purpose. Going down from 1.1 in steps of 0.1 would reach zero
    // after 11 clicks and -1.9 after 30, so the scale has to stop at its minimum.
    for (int i = 0; i < 30; ++i)
        QTest::mouseClick(minus, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view().get_scale(), KeyboardWidget::MIN_SCALE);
    // The padding on both sides alone would be this wide; anything more means the keys still take
    // up room.
    EXPECT_GT(view().minimumSizeHint().width(), 2 * view().padding());
    // Still hit where it is drawn.
    KeyWidget* key = key_at(0, 0);
    click(key);
    EXPECT_EQ(view().active_key(), key);
}

// The keyboard opens, or grows with "+", while the tab is on screen: the area around the drawing follows, so the
// whole keyboard stays in view (up to the screen share where it scrolls) rather than a strip of it sized for the
// empty drawing.
TEST_F(KeymapEditorTest, TheDrawingAreaFollowsTheKeyboardWhileShown)
{
    open();
    // Two parents up, because a scroll area puts its viewport between itself and the widget it
    // shows.
    QWidget* area = view().parentWidget()->parentWidget();
    ASSERT_NE(qobject_cast<QScrollArea*>(area), nullptr);
    // The area's size hint is the drawing's, bounded by the screen share.
    const auto holds_drawing = [&] {
        // Both sides are read again on each poll, since the size hint grows with the drawing.
        return area->width() >= area->sizeHint().width() && area->height() >= area->sizeHint().height();
    };
    const auto sizes = [&] {
        return QStringLiteral("area %1x%2, wanted %3x%4")
            .arg(area->width())
            .arg(area->height())
            .arg(area->sizeHint().width())
            .arg(area->sizeHint().height())
            .toStdString();
    };
    // Checked before waiting: with the hint of an empty drawing, the wait below could succeed
    // without showing anything.
    EXPECT_GT(area->sizeHint().width(), 10 * view().padding());
    // Qt resizes widgets through queued events, so the test runs the event loop until the size
    // fits, for two seconds at most.
    EXPECT_TRUE(QTest::qWaitFor(holds_drawing, 2000)) << sizes();
    QTest::mouseClick(editor->layer_buttons()[editor->layer_buttons().size() - 2], Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(holds_drawing, 2000)) << "after \"+\": " << sizes();
}

TEST_F(KeymapEditorTest, LanguageChangeRelabelsAtOnce)
{
    open(demo_with([](int, int r, int c) { return r == 0 && c == 0 ? uint16_t(0x0008) : uint16_t(0x0004); })); // KC_E
    KeyWidget* key = key_at(0, 0);
    EXPECT_EQ(key->text(), QStringLiteral("E"));
    kelo::apply_keyboard_language(3); // Colemak
    EXPECT_EQ(key->text(), QStringLiteral("F"));
    // A key whose label differs from the default is drawn in the link colour; returning to the
    // default label clears the colour again.
    EXPECT_EQ(key->color(), QApplication::palette().color(QPalette::Link));
    ASSERT_NE(picker_button("KC_E"), nullptr);
    EXPECT_EQ(picker_button("KC_E")->text(), QStringLiteral("F")) << "the picker relabels with the keymap";
    // The language is not tied to this editor, so it is put back for the tests that follow.
    kelo::apply_keyboard_language(0);
    EXPECT_EQ(key->text(), QStringLiteral("E"));
    EXPECT_FALSE(key->color());
}

TEST_F(KeymapEditorTest, ThemeChangeRecolours)
{
    open();
    const QString before = kelo::Theme::get_theme();
    const QPalette saved = QApplication::palette();
    KeyWidget* key = key_at(3, 0);
    // A spot on the top face, clear of the label.
    const QRect face = key->rect();
    const QPoint spot =
        (key->rotation().map(QPointF(face.left() + face.width() * 0.2, face.top() + face.height() * 0.2)) +
         QPointF(key->shift_x(), key->shift_y()))
            .toPoint();
    for (const char* theme : {"Light", "Dark", "Nord"}) {
        SCOPED_TRACE(theme);
        kelo::Theme::set_theme(QString::fromLatin1(theme));
        const QImage image = view().grab().toImage();
        const QColor expected = kelo::Theme::palette(QString::fromLatin1(theme)).color(QPalette::Button).lighter(120);
        const QColor drawn = image.pixelColor(spot * image.devicePixelRatio());
        EXPECT_NEAR(drawn.red(), expected.red(), 2);
        EXPECT_NEAR(drawn.green(), expected.green(), 2);
        EXPECT_NEAR(drawn.blue(), expected.blue(), 2);
    }
    kelo::Theme::set_theme(before);
    QApplication::setPalette(saved);
}

// The mean colour of a button as drawn.
QColor mean_colour(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    double red = 0, green = 0, blue = 0;
    const int count = image.width() * image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red();
            green += c.green();
            blue += c.blue();
        }
    return QColor(static_cast<int>(red / count), static_cast<int>(green / count), static_cast<int>(blue / count));
}

double distance(const QColor& a, const QColor& b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// The face of a button as drawn: halfway down, between the frame and the label.
QColor face_colour(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 6, image.height() / 2);
}

// Whatever the palette, the button of the layer shown stands out from the others, and follows a theme changed
// while it is on screen.
TEST_F(KeymapEditorTest, TheCurrentLayerStandsOutInEveryTheme)
{
    open();
    const QString before = kelo::Theme::get_theme();
    const QPalette saved = QApplication::palette();
    const QString style = QApplication::style()->objectName();
    editor->switch_layer(1);
    const auto& buttons = editor->layer_buttons();
    ASSERT_GE(buttons.size(), 4u);
    for (const QString& theme : kelo::Theme::names()) {
        SCOPED_TRACE(theme.toStdString());
        kelo::Theme::set_theme(theme);
        const QColor current = mean_colour(buttons[1]);
        for (const size_t other : {size_t{0}, size_t{2}}) {
            if (other + 2 >= buttons.size())
                continue;
            EXPECT_GT(distance(current, mean_colour(buttons[other])), 60.0)
                << "current " << current.name().toStdString() << ", layer " << other << " "
                << mean_colour(buttons[other]).name().toStdString();
            // A mark that carries meaning needs 3:1 against what it sits beside.
            EXPECT_GE(kelo::Theme::contrast(face_colour(buttons[1]), face_colour(buttons[other])), 3.0)
                << "current " << face_colour(buttons[1]).name().toStdString() << ", layer " << other << " "
                << face_colour(buttons[other]).name().toStdString();
        }
    }
    kelo::Theme::set_theme(before);
    QApplication::setPalette(saved);
    QApplication::setStyle(style);
}

TEST_F(KeymapEditorTest, RestoreFromAnotherKeyboardAsksAndNoChangesNothing)
{
    qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toLocal8Bit());
    open(demo_with([](int, int, int) { return 0x0004; }));
    nlohmann::ordered_json file = nlohmann::ordered_json::parse(editor->save_layout().toStdString());
    file["uid"] = 1234;
    file["layout"][0][0][0] = "KC_X";
    const QByteArray other = QByteArray::fromStdString(file.dump());

    fixture->boxes.add(QMessageBox::No);
    editor->restore_layout(other);
    ASSERT_EQ(fixture->boxes.texts().size(), 1);
    EXPECT_TRUE(fixture->boxes.texts()[0].startsWith(QStringLiteral(
        "Saved keymap belongs to a different keyboard, are you sure you want to continue?\n\nWhat the restore "
        "changes:\nKeymap: 1 key changes\n")))
        << fixture->boxes.texts()[0].toStdString();
    // Enter keeps the keyboard as it is.
    EXPECT_EQ(fixture->boxes.shown()[0].default_button, QMessageBox::No);
    EXPECT_EQ(sim_key(0, 0, 0), 0x0004);

    fixture->boxes.add(QMessageBox::Yes);
    editor->restore_layout(other);
    EXPECT_EQ(sim_key(0, 0, 0), number("KC_X"));
    EXPECT_EQ(key_at(0, 0)->text(), QStringLiteral("X"));
    EXPECT_EQ(fixture->host.locks_taken, 1);
    EXPECT_EQ(fixture->host.lock_count, 0);
    const QDir backups(scratch.filePath(QStringLiteral("data")));
    EXPECT_FALSE(backups.entryList(QDir::AllDirs | QDir::NoDotAndDotDot).isEmpty()) << "an automatic backup was kept";
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(KeymapEditorTest, AChangeMadeOutsideTheEditorIsDrawnAtOnce)
{
    open(demo_with([](int, int, int) { return 0x0004; })); // KC_A everywhere
    ASSERT_EQ(key_at(0, 1)->text(), QStringLiteral("A"));
    // Another editor, or a restore from a menu, writes through the keyboard itself.
    fixture->keyboard().set_key(0, 0, 1, QStringLiteral("KC_Q"));
    EXPECT_EQ(key_at(0, 1)->text(), QStringLiteral("Q"));

    // These are the free functions, not the editor's methods, so the editor learns of the change
    // from the keyboard alone.
    nlohmann::ordered_json file = nlohmann::ordered_json::parse(save_layout(fixture->keyboard()).toStdString());
    file["layout"][0][0][1] = "KC_W";
    // The indices are layer, encoder and direction, the same order as in the lookup below.
    file["encoder_layout"][0][0][0] = "KC_MUTE";
    restore_layout(fixture->keyboard(), QByteArray::fromStdString(file.dump()));
    EXPECT_EQ(key_at(0, 1)->text(), QStringLiteral("W"));
    ASSERT_EQ(fixture->keyboard().encoder_layout().at({0, 0, 0}), QStringLiteral("KC_MUTE"));
    // The expected text comes from the registry, so the check does not depend on how the label is
    // spelled.
    EXPECT_EQ(encoder(0, 0)->text(), kelo::Keycode::label(QStringLiteral("KC_MUTE")));
}

TEST_F(KeymapEditorTest, ARestoreShowsWhatItDidNotTakeAsTheFileHasIt)
{
    qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toLocal8Bit());
    open(demo_with([](int, int, int) { return 0x0004; }));
    nlohmann::ordered_json file = nlohmann::ordered_json::parse(editor->save_layout().toStdString());
    file["layout"][0][0][0] = "KC_DOES_NOT_EXIST";
    file["layout"][0][0][1] = "KC_Y";
    fixture->boxes.add(QMessageBox::Yes);
    editor->restore_layout(QByteArray::fromStdString(file.dump()));

    EXPECT_EQ(sim_key(0, 0, 0), 0x0000) << "written as KC_NO, as the command line does";
    EXPECT_EQ(sim_key(0, 0, 1), number("KC_Y"));
    ASSERT_EQ(fixture->boxes.shown().size(), 2u);
    // Said before the restore, in the confirmation, and again after it.
    EXPECT_TRUE(fixture->boxes.texts()[0].contains(QStringLiteral("Not taken as the file has it:\n")))
        << fixture->boxes.texts()[0].toStdString();
    EXPECT_TRUE(fixture->boxes.texts()[0].contains(QStringLiteral("KC_DOES_NOT_EXIST")));
    const kelo::MessageBoxRequest& box = fixture->boxes.shown()[1];
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_TRUE(box.text.contains(QStringLiteral("KC_DOES_NOT_EXIST"))) << box.text.toStdString();
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(KeymapEditorTest, LayoutOptionChangeRedrawsAndWritesTheWord)
{
    open();
    EXPECT_EQ(count_option(1, 0), 1);
    EXPECT_EQ(count_option(1, 1), 0);
    layout.unpack(0b01);
    emit layout.changed();
    EXPECT_EQ(count_option(1, 1), 2) << "split space drawn";
    EXPECT_EQ(fixture->sim().state().layout_options, 1u);
}

TEST_F(KeymapEditorTest, AReReadOfTheKeyboardIsDrawn)
{
    open(demo_with([](int, int, int) { return 0x0004; })); // KC_A everywhere
    editor->switch_layer(1);
    ASSERT_EQ(key_at(0, 1)->text(), QStringLiteral("A"));
    // Another program changed the keyboard; the window reads it again.
    auto& state = fixture->sim().state();
    state.keymap.at(static_cast<size_t>(state.keymap_index(1, 0, 1))) = number("KC_Q");
    fixture->keyboard().reload();
    EXPECT_EQ(key_at(0, 1)->text(), QStringLiteral("Q"));
    EXPECT_EQ(editor->current_layer(), 1) << "the user stays on their layer";
}

TEST_F(KeymapEditorTest, LayoutOptionsChangedElsewhereAreShownAndNotWrittenBack)
{
    open();
    ASSERT_EQ(count_option(1, 1), 0);
    QSignalSpy user_changes(&layout, &LayoutEditor::changed);
    // A layout restore or an undo writes the word through the keyboard itself.
    fixture->keyboard().set_layout_options(0b01);
    EXPECT_EQ(layout.pack(), 0b01) << "the Layout tab shows the keyboard's word";
    EXPECT_EQ(count_option(1, 1), 2) << "split space drawn";
    EXPECT_EQ(user_changes.count(), 0);
    EXPECT_EQ(fixture->sim().state().layout_options, 1u);
}

TEST_F(KeymapEditorTest, BrokenDefinitionKeepsTheEditorUsable)
{
    // A thousand keys on a 40-column matrix, one far away, one huge, one of zero size.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int r = 0; r < 25; ++r) {
        nlohmann::ordered_json row = nlohmann::ordered_json::array();
        for (int c = 0; c < 40; ++c)
            row.push_back(std::to_string(r) + "," + std::to_string(c));
        rows.push_back(row);
    }
    rows.push_back(nlohmann::ordered_json::array({{{"x", 1e9}, {"y", -1e9}}, "0,0"}));
    rows.push_back(nlohmann::ordered_json::array({{{"w", 1e6}, {"h", 0}}, "0,1"}));
    nlohmann::ordered_json def = {
        {"name", "Broken"}, {"matrix", {{"rows", 25}, {"cols", 40}}}, {"layouts", {{"keymap", rows}}}};
    kelo::sim::SimOptions options;
    options.definition = QByteArray::fromStdString(def.dump());
    options.layers = 1;
    open(options);
    ASSERT_TRUE(editor->valid());
    EXPECT_EQ(view().widgets().size(), 1002u);
    KeyWidget* key = key_at(3, 7);
    click(key);
    ASSERT_EQ(view().active_key(), key);
    editor->set_key(QStringLiteral("KC_M"));
    EXPECT_EQ(sim_key(0, 3, 7), number("KC_M"));
    EXPECT_LT(fixture->container().minimumSizeHint().width(), 32767);
}

// A restore of every key of a slow keyboard shows how far it got; cancelled, it stops between two writes, says
// where the backup that undoes it is, and the keys drawn are the keys the keyboard holds.
TEST_F(KeymapEditorTest, ARestoreShowsItsProgressAndCanBeCancelledBetweenWrites)
{
    qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toLocal8Bit());
    kelo::sim::SimOptions options = demo_with([](int, int, int) { return 0x0004; });
    options.faults.latency_ms = 2;
    open(options);
    fixture->container().show();
    nlohmann::ordered_json file = nlohmann::ordered_json::parse(editor->save_layout().toStdString());
    for (auto& row : file["layout"][0])
        for (auto& code : row)
            if (code == "KC_A")
                code = "KC_Z";
    std::vector<int> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QProgressDialog* progress = editor->restore_progress();
        if (!progress)
            return;
        seen.push_back(progress->value());
        if (progress->value() >= 5)
            progress->cancel();
    });
    watch.start(0);

    QString error;
    fixture->boxes.add(QMessageBox::Yes);
    try {
        editor->restore_layout(QByteArray::fromStdString(file.dump()));
    } catch (const kelo::RestoreInterruptedError& e) {
        error = e.message();
    }

    EXPECT_TRUE(error.startsWith(QStringLiteral("the restore was cancelled"))) << error.toStdString();
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back(), 5);
    int written = 0;
    int keys = 0;
    for (KeyWidget* key : view().widgets()) {
        if (!key->desc().row || !key->desc().col)
            continue;
        ++keys;
        const bool changed = sim_key(0, *key->desc().row, *key->desc().col) == number("KC_Z");
        written += changed ? 1 : 0;
        EXPECT_EQ(key->text(), changed ? QStringLiteral("Z") : QStringLiteral("A"));
    }
    EXPECT_GE(written, 5);
    EXPECT_LT(written, keys) << "the restore went on after Cancel";
    EXPECT_EQ(editor->restore_progress(), nullptr);
    EXPECT_EQ(fixture->host.lock_count, 0);
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
