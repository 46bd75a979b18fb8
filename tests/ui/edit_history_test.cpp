/*
 * Runs the main window against simulated keyboards and checks what undo and redo do to the keys
 * and settings the simulator holds, to the program's own copy of them and to the actions of the
 * Edit menu. A test makes a change through Keyboard or an editor, calls end_of_turn() so that the
 * history closes the step, and then undoes or redoes it. Writes straight into the simulator stand
 * for another program and must not become steps. After plugging in another keyboard a test
 * refreshes the window and selects the new one. The last test needs no window: it names changes
 * built by hand.
 */
#include "core/devices/kelo_device.h"
#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_snapshot.h"
#include "core/protocol/layer_tools.h"
#include "core/protocol/unlocker.h"
#include "support/hold_keys_form.h"
#include "support/main_window_fixture.h"
#include "support/sim_connection.h"
#include "ui/basic_editor.h"
#include "ui/editor_container.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/editors/layout_options/layout_choice.h"
#include "ui/editors/layout_options/layout_editor.h"
#include "ui/editors/matrix_test/matrix_test.h"
#include "ui/editors/qmk_settings/qmk_settings.h"
#include "ui/editors/qmk_settings/setting_option.h"
#include "ui/file_dialog.h"
#include "ui/keyboard_history.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/widgets/drawn_key.h"
#include "ui/widgets/keyboard_widget.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

using kelo::test::named;

namespace {

using kelo::MainWindow;

// The numbers the simulator's keymap holds. Keyboard takes and answers names such as "KC_Z", so a
// test compares numbers on the simulator's side and names on the program's.
constexpr uint16_t KC_A = 0x04;
constexpr uint16_t KC_B = 0x05;
constexpr uint16_t KC_Y = 0x1C;
constexpr uint16_t KC_Z = 0x1D;
// The id of the setting, not a time: it finds the option in the editor and the entry in the
// simulator.
constexpr int TAPPING_TERM = 7;

// An unlock the user cancels.
class CancelledUnlock : public kelo::UnlockForm {
public:
    // Leaves the session alone, so the keyboard stays locked. The count shows a test that the form
    // was really asked.
    int run(kelo::UnlockSession&) override
    {
        ++runs;
        return 0;
    }
    int runs = 0;
};

class EditHistoryTest : public kelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The keys are put into the simulator before the window opens the keyboard. The window
        // then reads them as the starting state, and the history begins empty.
        sim_ = backend_->plug(two_layers("/sim/kb"));
        // Layer 0 holds KC_A, KC_B, KC_NO; layer 1 all KC_NO.
        for (int col = 0; col < 3; ++col)
            set_sim_key(1, col, 0);
        set_sim_key(0, 0, KC_A);
        set_sim_key(0, 1, KC_B);
        set_sim_key(0, 2, 0);
        open_window().on_click_refresh();
        ASSERT_TRUE(window_->keymap_editor()->valid());
        ASSERT_EQ(history().count(), 0);
    }

    // One row of three keys on two layers, already unlocked. Each keyboard plugged in needs its
    // own path, because select() finds it by that.
    static kelo::sim::SimOptions two_layers(const char* path)
    {
        kelo::sim::SimOptions options;
        options.path = path;
        options.product = QStringLiteral("Board");
        options.definition = R"({"matrix": {"rows": 1, "cols": 3}, "layouts": {"keymap": [["0,0", "0,1", "0,2"]]}})";
        options.layers = 2;
        options.unlocked = true;
        return options;
    }

    // Looked up anew on each call, so it follows a refresh or select() to the current device. Do
    // not keep the reference across either of them.
    kelo::Keyboard& keyboard() const { return *window_->autorefresh().current_device()->keyboard(); }
    kelo::KeyboardHistory& history() const { return *named<kelo::KeyboardHistory>(*window_, "history"); }

    // Goes around the program: neither its copy of the keymap nor the history hears of the change
    // until the keyboard is read again. The lock is held for as long as the simulator's state is
    // touched.
    void set_sim_key(int layer, int col, uint16_t code)
    {
        auto lock = sim_->lock();
        auto& state = sim_->state();
        state.keymap.at(static_cast<size_t>(state.keymap_index(layer, 0, col))) = code;
    }
    uint16_t sim_key(int layer, int col) const
    {
        auto lock = sim_->lock();
        const auto& state = sim_->state();
        return state.keymap.at(static_cast<size_t>(state.keymap_index(layer, 0, col)));
    }
    uint32_t sim_setting(int qsid) const
    {
        auto lock = sim_->lock();
        return sim_->state().qmk_settings.entries.at(static_cast<uint16_t>(qsid)).value;
    }

    // Picks the keyboard at `path` in the selector, as the user does.
    void select(const char* path) const
    {
        // Makes each entry current in turn until the opened device has the wanted path. Keyboards
        // earlier in the list are therefore opened on the way.
        for (int i = 0; i < window_->combobox_devices()->count(); ++i) {
            window_->combobox_devices()->setCurrentIndex(i);
            if (window_->autorefresh().current_device()->desc().path == QByteArray(path))
                return;
        }
        FAIL() << "no keyboard at " << path;
    }

    // The user's action is over: control is back in the event loop.
    static void end_of_turn() { QCoreApplication::processEvents(); }

    // Finds a tab by the type of the editor in it, so the order of the tabs does not matter. It
    // reports a failure and answers null when there is none; callers have to stop at null
    // themselves.
    template <typename Editor>
    Editor* editor_tab() const
    {
        for (int i = 0; i < window_->tabs()->count(); ++i)
            if (auto* container = qobject_cast<kelo::EditorContainer*>(window_->tabs()->widget(i)))
                if (auto* editor = dynamic_cast<Editor*>(container->editor()))
                    return editor;
        ADD_FAILURE() << "no such tab";
        return nullptr;
    }
    // Answers -1 when no tab holds the editor.
    int tab_of(const kelo::BasicEditor* editor) const
    {
        for (int i = 0; i < window_->tabs()->count(); ++i)
            if (auto* container = qobject_cast<kelo::EditorContainer*>(window_->tabs()->widget(i));
                container && container->editor() == editor)
                return i;
        return -1;
    }

    // The QMK settings editor's tapping term, changed and saved as the user does.
    void save_tapping_term(int value) const
    {
        auto* editor = editor_tab<kelo::QmkSettings>();
        ASSERT_NE(editor, nullptr);
        // The other options keep the values they show; save() then sends them together with the
        // new one.
        for (const auto& rows : editor->tabs())
            for (const auto& option : rows)
                if (auto* integer = dynamic_cast<kelo::IntegerOption*>(option.get());
                    integer && integer->qsid() == TAPPING_TERM)
                    integer->spin_box()->setValue(value);
        editor->save();
    }

    std::shared_ptr<kelo::sim::SimKeyboard> sim_;
    // A member, so the short timing is in force before SetUp() opens the window and lasts until
    // the test is over.
    kelo::ScopedTransportTiming transport_timing_{kelo::test::short_transport_timing()};
};

TEST_F(EditHistoryTest, AKeyChangeIsUndoneAndRedoneOnTheKeyboardFromTheEditMenu)
{
    EXPECT_FALSE(named<QAction>(*window_, "undo")->isEnabled());
    EXPECT_FALSE(named<QAction>(*window_, "redo")->isEnabled());
    EXPECT_EQ(named<QAction>(*window_, "undo")->text(), QStringLiteral("Undo"));
    EXPECT_EQ(named<QAction>(*window_, "redo")->text(), QStringLiteral("Redo"));

    // 0, the KC_NO that SetUp() put there.
    const uint16_t was = sim_key(1, 2);
    const QString was_code = keyboard().layout().at({1, 0, 2});
    keyboard().set_key(1, 0, 2, QStringLiteral("KC_Z"));
    // The step is complete only when control returns to the event loop; the menu is checked after
    // that.
    end_of_turn();
    ASSERT_EQ(sim_key(1, 2), KC_Z);
    EXPECT_TRUE(named<QAction>(*window_, "undo")->isEnabled());
    EXPECT_EQ(named<QAction>(*window_, "undo")->text(), QStringLiteral("Undo key change on layer 1"));
    EXPECT_FALSE(named<QAction>(*window_, "redo")->isEnabled());

    named<QAction>(*window_, "undo")->trigger();
    // No turn of the event loop is needed here: the undo has written to the keyboard by the time
    // trigger() returns.
    EXPECT_EQ(sim_key(1, 2), was) << "the keyboard holds the old key again";
    EXPECT_EQ(keyboard().layout().at({1, 0, 2}), was_code);
    EXPECT_FALSE(named<QAction>(*window_, "undo")->isEnabled());
    EXPECT_EQ(named<QAction>(*window_, "undo")->text(), QStringLiteral("Undo"));
    EXPECT_TRUE(named<QAction>(*window_, "redo")->isEnabled());
    EXPECT_EQ(named<QAction>(*window_, "redo")->text(), QStringLiteral("Redo key change on layer 1"));

    named<QAction>(*window_, "redo")->trigger();
    EXPECT_EQ(sim_key(1, 2), KC_Z);
    EXPECT_EQ(keyboard().layout().at({1, 0, 2}), QStringLiteral("KC_Z"));
    EXPECT_TRUE(named<QAction>(*window_, "undo")->isEnabled());
    EXPECT_FALSE(named<QAction>(*window_, "redo")->isEnabled());
    // Writing back is no change of its own.
    end_of_turn();
    EXPECT_EQ(history().count(), 1);
}

TEST_F(EditHistoryTest, AnUndoneLayoutOptionIsShownInTheLayoutTabAndTheKeymap)
{
    kelo::sim::SimOptions options = two_layers("/sim/options");
    // The label makes one layout option, number 0. The second key is drawn when its choice is 0
    // and the third when it is 1, so exactly one of the two is on show.
    options.definition = R"({"matrix": {"rows": 1, "cols": 3}, "layouts": {"labels": ["Split"],)"
                         R"( "keymap": [["0,0", "0,1\n\n\n0,0", "0,2\n\n\n0,1"]]}})";
    auto options_sim = backend_->plug(options);
    window_->on_click_refresh();
    select("/sim/options");
    auto* layout = editor_tab<kelo::LayoutEditor>();
    ASSERT_NE(layout, nullptr);
    auto* split = qobject_cast<QCheckBox*>(layout->choices().at(0)->control());
    ASSERT_NE(split, nullptr);
    // Answers the choice for which the key now drawn for option 0 is made, or -1 when no such key
    // is drawn. It reads the widgets and so shows what the user sees, not what the keyboard
    // stores.
    const auto drawn_variant = [this] {
        for (const kelo::KeyWidget* key : window_->keymap_editor()->container()->widgets())
            if (key->desc().layout_index == 0)
                return key->desc().layout_option;
        return -1;
    };
    ASSERT_EQ(drawn_variant(), 0);

    split->click();
    end_of_turn();
    // With a single checkbox the packed options are 0 or 1.
    ASSERT_EQ(options_sim->state().layout_options, 1u);
    ASSERT_EQ(drawn_variant(), 1);

    named<QAction>(*window_, "undo")->trigger();
    EXPECT_EQ(options_sim->state().layout_options, 0u);
    EXPECT_FALSE(split->isChecked()) << "the Layout tab shows the option the keyboard holds again";
    EXPECT_EQ(layout->pack(), 0);
    EXPECT_EQ(drawn_variant(), 0) << "and the keymap draws its variant";
}

TEST_F(EditHistoryTest, ChangesFromTwoEditorsGoBackInTheOrderTheyWereMade)
{
    // The value the simulator starts with, and the one the second undo has to bring back.
    ASSERT_EQ(sim_setting(TAPPING_TERM), 200u);
    // One Save of the settings editor sends every setting: one step.
    save_tapping_term(300);
    end_of_turn();
    ASSERT_EQ(sim_setting(TAPPING_TERM), 300u);
    EXPECT_EQ(history().count(), 1);
    EXPECT_EQ(history().undo_text(), QStringLiteral("QMK settings change"));

    keyboard().set_key(0, 0, 0, QStringLiteral("KC_Y"));
    end_of_turn();
    EXPECT_EQ(history().undo_text(), QStringLiteral("key change on layer 0"));

    history().undo();
    EXPECT_EQ(sim_key(0, 0), KC_A);
    EXPECT_EQ(sim_setting(TAPPING_TERM), 300u) << "only the last step went back";
    EXPECT_EQ(history().undo_text(), QStringLiteral("QMK settings change"));

    history().undo();
    EXPECT_EQ(sim_setting(TAPPING_TERM), 200u);
    // The program's own copy has to follow the keyboard, or the settings tab would go on showing
    // 300.
    EXPECT_EQ(keyboard().qmk_settings().settings().at(TAPPING_TERM), 200);
    EXPECT_FALSE(history().can_undo());

    // Redo runs forward through the steps: the settings first, then the key.
    history().redo();
    history().redo();
    EXPECT_EQ(sim_setting(TAPPING_TERM), 300u);
    EXPECT_EQ(sim_key(0, 0), KC_Y);

    // A new change after an undo drops the step that was undone.
    history().undo();
    keyboard().set_key(0, 0, 2, QStringLiteral("KC_Z"));
    end_of_turn();
    EXPECT_FALSE(history().can_redo());
    // The settings step and the new key step. The undone KC_Y step is gone, otherwise there would
    // be three.
    EXPECT_EQ(history().count(), 2);
}

// A whole-layer tool writes many keys at once: one step, which an undo takes back whole.
TEST_F(EditHistoryTest, ALayerSwapIsOneStep)
{
    ASSERT_EQ(history().count(), 0);
    // Layer 0 holds KC_A, KC_B and KC_NO and layer 1 is all KC_NO, so four key positions change
    // before the turn ends.
    kelo::apply_layer_plan(keyboard(), kelo::plan_layer_swap(keyboard(), 0, 1));
    end_of_turn();
    ASSERT_EQ(sim_key(1, 0), KC_A);
    ASSERT_EQ(sim_key(0, 0), 0u);
    EXPECT_EQ(history().count(), 1);

    history().undo();
    EXPECT_EQ(sim_key(0, 0), KC_A);
    EXPECT_EQ(sim_key(1, 0), 0u);
    history().redo();
    EXPECT_EQ(sim_key(1, 0), KC_A);
}

TEST_F(EditHistoryTest, ARestoreIsOneStep)
{
    const QString path = scratch_.filePath(QStringLiteral("mine.klt"));
    // Saved before the edits: the file holds KC_A and KC_NO at the two places changed next.
    window_->save_layout_file(path);
    keyboard().set_key(0, 0, 0, QStringLiteral("KC_Y"));
    end_of_turn();
    keyboard().set_key(1, 0, 1, QStringLiteral("KC_Z"));
    end_of_turn();
    // A turn of the event loop lies between the two changes, so they are separate steps, unlike
    // the keys of the restore below.
    ASSERT_EQ(history().count(), 2);

    // Yes to the preview of what the restore changes.
    kelo::MessageBoxAnswers boxes{QMessageBox::Yes};
    window_->load_layout_file(path);
    end_of_turn();
    ASSERT_EQ(sim_key(0, 0), KC_A);
    ASSERT_EQ(sim_key(1, 1), 0u);
    EXPECT_EQ(history().count(), 3);
    // The two keys lie on layers 0 and 1, so the text names no layer.
    EXPECT_EQ(history().undo_text(), QStringLiteral("change of 2 keys"));

    history().undo();
    EXPECT_EQ(sim_key(0, 0), KC_Y);
    EXPECT_EQ(sim_key(1, 1), KC_Z);
    // Two of the three steps are still applied; the restore stays in the history for a redo.
    EXPECT_EQ(history().index(), 2);
}

TEST_F(EditHistoryTest, WhatAnotherProgramWroteIsNoStepAndStaysAfterAnUndo)
{
    const QString path = scratch_.filePath(QStringLiteral("mine.klt"));
    // Written into the simulator directly, as another program would do it.
    set_sim_key(0, 2, KC_Y);
    // Saving reads the keyboard first and finds the other program's key.
    window_->save_layout_file(path);
    end_of_turn();
    ASSERT_EQ(keyboard().layout().at({0, 0, 2}), QStringLiteral("KC_Y"));
    EXPECT_EQ(history().count(), 0);

    // Changed after the save, so the file still has KC_A here while the keyboard holds KC_Z. The
    // program has not read this value yet.
    set_sim_key(0, 0, KC_Z);
    // Yes to the preview of what the restore changes.
    kelo::MessageBoxAnswers boxes{QMessageBox::Yes};
    window_->load_layout_file(path);
    end_of_turn();
    ASSERT_EQ(sim_key(0, 0), KC_A);
    ASSERT_EQ(history().count(), 1);
    history().undo();
    // The undo goes back to KC_Z and not to KC_A, the last value the program had seen before the
    // restore.
    EXPECT_EQ(sim_key(0, 0), KC_Z) << "back to what the keyboard held before the restore";
    // The file holds the same KC_Y, so this key was no part of the restore and the undo leaves it
    // alone.
    EXPECT_EQ(sim_key(0, 2), KC_Y);
}

TEST_F(EditHistoryTest, TheHistoryEndsWhenTheKeyboardIsReadAgainOrAnotherIsOpened)
{
    // Switches between two codes so that each call is a real change: KC_NO to KC_Z, then to KC_Y,
    // then back to KC_Z. Writing the code the key already has would leave nothing to undo.
    const auto make_change = [this] {
        keyboard().set_key(0, 0, 2, keyboard().layout().at({0, 0, 2}) == "KC_Z" ? "KC_Y" : "KC_Z");
        end_of_turn();
        ASSERT_TRUE(named<QAction>(*window_, "undo")->isEnabled());
    };

    make_change();
    keyboard().reload();
    EXPECT_EQ(history().count(), 0) << "a reload";
    EXPECT_FALSE(named<QAction>(*window_, "undo")->isEnabled());
    EXPECT_EQ(named<QAction>(*window_, "undo")->text(), QStringLiteral("Undo"));

    make_change();
    window_->on_click_refresh();
    EXPECT_EQ(history().count(), 0) << "the keyboard opened again";
    EXPECT_FALSE(named<QAction>(*window_, "undo")->isEnabled());

    make_change();
    auto other = backend_->plug(two_layers("/sim/other"));
    window_->on_click_refresh();
    select("/sim/other");
    EXPECT_EQ(history().count(), 0) << "another keyboard";
    EXPECT_FALSE(named<QAction>(*window_, "undo")->isEnabled());
}

TEST_F(EditHistoryTest, AWriteThatFailsInTheMiddleOfAnUndoLeavesTheHistoryAsItWas)
{
    // Allowed without a form because the simulator starts unlocked. It is the first of the two
    // steps and puts RESET where the second step's undo has to restore it.
    keyboard().set_key(0, 0, 1, kelo::RESET_KEYCODE);
    end_of_turn();
    // One step of two keys: back to KC_A, and back to RESET, which needs an unlock.
    keyboard().set_key(0, 0, 0, QStringLiteral("KC_Z"));
    // No turn of the event loop between the two writes, so both keys fall into one step.
    keyboard().set_key(0, 0, 1, QStringLiteral("KC_B"));
    end_of_turn();
    ASSERT_EQ(history().count(), 2);
    ASSERT_EQ(history().undo_text(), QStringLiteral("change of 2 keys on layer 0"));
    // From here on, writing RESET asks for an unlock; putting KC_A back alone would not.
    keyboard().lock();

    {
        auto cancelled = std::make_shared<CancelledUnlock>();
        kelo::ScopedUnlockForm form(cancelled);
        // The cancelled unlock reaches the caller as an exception.
        EXPECT_ANY_THROW(history().undo());
        EXPECT_EQ(cancelled->runs, 1);
    }
    // The keys of one step travel together, and the unlock comes before the first of them: nothing was written.
    EXPECT_EQ(sim_key(0, 0), KC_Z) << "a write went out before the refused unlock";
    EXPECT_EQ(sim_key(0, 1), KC_B);
    // The index has not moved, so the same step can be undone again once the unlock succeeds.
    EXPECT_EQ(history().index(), 2);
    EXPECT_EQ(history().undo_text(), QStringLiteral("change of 2 keys on layer 0"));
    EXPECT_FALSE(history().can_redo());

    // The cancelling form went out of force with the block above; this one unlocks the simulated
    // keyboard.
    auto hold = std::make_shared<kelo::test::HoldKeysForm>(*sim_);
    kelo::ScopedUnlockForm form(hold);
    history().undo();
    EXPECT_EQ(hold->runs, 1) << "RESET unlocks first";
    // The number for RESET is asked of the simulator, not written down here.
    EXPECT_EQ(sim_key(0, 1), sim_->state().reset_keycode());
    EXPECT_EQ(sim_key(0, 0), KC_A);
    // The step that set RESET is still applied, and the undone one waits for a redo.
    EXPECT_EQ(history().index(), 1);
    end_of_turn();
    EXPECT_EQ(history().count(), 2) << "the writes of the undo are no new step";
}

TEST_F(EditHistoryTest, NothingIsUndoneWhileTheMatrixTesterHoldsTheKeyboard)
{
    keyboard().set_key(0, 0, 2, QStringLiteral("KC_Z"));
    end_of_turn();
    ASSERT_TRUE(named<QAction>(*window_, "undo")->isEnabled());
    // The tab is found through its editor, so the test does not depend on its position.
    const int tester = tab_of(window_->matrix_tester());
    ASSERT_GE(tester, 0);
    window_->tabs()->setCurrentIndex(tester);
    EXPECT_FALSE(named<QAction>(*window_, "undo")->isEnabled());
    EXPECT_EQ(named<QAction>(*window_, "undo")->text(), QStringLiteral("Undo"));
    // Calls the history directly, past the disabled action: it has to refuse by itself and leave
    // KC_Z on the keyboard.
    history().undo();
    EXPECT_EQ(sim_key(0, 2), KC_Z);

    window_->tabs()->setCurrentIndex(0);
    // The step was only held back, not lost: away from the tester it can be undone.
    EXPECT_TRUE(named<QAction>(*window_, "undo")->isEnabled());
    named<QAction>(*window_, "undo")->trigger();
    EXPECT_EQ(sim_key(0, 2), 0u);
}

TEST_F(EditHistoryTest, MovesOfOneLightingValueAreOneStep)
{
    kelo::sim::SimOptions options = two_layers("/sim/lit");
    options.definition = R"({"matrix": {"rows": 1, "cols": 1}, "layouts": {"keymap": [["0,0"]]},
                              "lighting": "qmk_rgblight"})";
    kelo::sim::SimLighting firmware;
    firmware.rgblight = true;
    // The value the undo has to reach, past the values in between.
    firmware.rgblight_brightness = 100;
    options.lighting = firmware;
    auto lit = backend_->plug(options);
    window_->on_click_refresh();
    select("/sim/lit");
    const auto brightness = [&] {
        auto lock = lit->lock();
        return lit->state().lighting.rgblight_brightness;
    };

    // Each value ends its own turn of the event loop, as when a slider is dragged. The moves still
    // join into one step from 100 to 160, while key changes made in separate turns stay separate.
    for (const int value : {110, 130, 160}) {
        keyboard().set_qmk_rgblight_brightness(value);
        end_of_turn();
    }
    EXPECT_EQ(history().count(), 1);
    EXPECT_EQ(history().undo_text(), QStringLiteral("lighting change"));
    keyboard().set_qmk_rgblight_effect(3);
    end_of_turn();
    EXPECT_EQ(history().count(), 2) << "another value is another step";

    // The first undo takes back the effect, the second takes the brightness from 160 straight to
    // 100.
    history().undo();
    history().undo();
    EXPECT_EQ(brightness(), 100);
    EXPECT_FALSE(history().can_undo());

    // Dragged back to where it began: no step is left.
    history().redo();
    // After the redo the brightness is 160 again. Setting 100 joins that step, which then begins
    // and ends at 100 and is dropped. The effect step that could still be redone goes as well,
    // because a new change was made, so the count is 0.
    keyboard().set_qmk_rgblight_brightness(100);
    end_of_turn();
    EXPECT_EQ(history().count(), 0);
}

TEST_F(EditHistoryTest, TheEditMenuUsesThePlatformsKeysAndTheUsualOnes)
{
    QMenu* edit = nullptr;
    // Searches by title without "&", which marks the mnemonic letter and would make the plain
    // comparison fail.
    for (QAction* menu : window_->menuBar()->actions())
        // The title carries its mnemonic.
        if (menu->menu() && QString(menu->menu()->title()).remove(QLatin1Char('&')) == QStringLiteral("Edit"))
            edit = menu->menu();
    // The lines below use the menu, so the test has to end here when it was not found.
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->actions().size(), 2);
    EXPECT_EQ(edit->actions()[0], named<QAction>(*window_, "undo"));
    EXPECT_EQ(edit->actions()[1], named<QAction>(*window_, "redo"));
    const auto has = [](const QAction* action, const char* key) {
        return action->shortcuts().contains(QKeySequence(QString::fromLatin1(key)));
    };
    EXPECT_TRUE(has(named<QAction>(*window_, "undo"), "Ctrl+Z"));
    EXPECT_TRUE(has(named<QAction>(*window_, "redo"), "Ctrl+Shift+Z"));
    EXPECT_TRUE(has(named<QAction>(*window_, "redo"), "Ctrl+Y"));
    // The bindings differ between platforms, so they are asked of Qt for the platform the test
    // runs on; the fixed keys above must be there as well.
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Undo))
        EXPECT_TRUE(named<QAction>(*window_, "undo")->shortcuts().contains(key));
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        EXPECT_TRUE(named<QAction>(*window_, "redo")->shortcuts().contains(key));
}

} // namespace

namespace {

TEST(EditHistoryNames, AChangeIsNamedByWhatItTouched)
{
    using Json = nlohmann::ordered_json;
    using kelo::KeyboardSection;
    // Two layers of one row with two columns. The -1 stands where the matrix has no key, and it
    // stays the same in each case.
    const Json two_layers = Json::parse(R"([[["KC_A", "KC_B"]], [["KC_C", -1]]])");
    // Builds a change of the keymap section alone: `two_layers` before, the given layout after.
    // The name has to come from comparing the two.
    const auto keymap = [&](const char* after) {
        kelo::SnapshotChange change;
        change.before.members["layout"] = two_layers;
        change.after.members["layout"] = Json::parse(after);
        change.sections = {KeyboardSection::Keymap};
        return change;
    };
    // Leaves both snapshots empty: for these cases the touched sections alone decide the name.
    const auto sections = [](std::set<KeyboardSection> touched) {
        kelo::SnapshotChange change;
        change.sections = std::move(touched);
        return change;
    };
    struct Case {
        kelo::SnapshotChange change;
        const char* name;
    };
    // One differing key is named with its layer, two on one layer are counted with it, and two on
    // different layers are only counted. Several sections are listed by name, with "and" before
    // the last.
    const Case cases[]{
        {keymap(R"([[["KC_A", "KC_B"]], [["KC_Z", -1]]])"), "key change on layer 1"},
        {keymap(R"([[["KC_Y", "KC_Z"]], [["KC_C", -1]]])"), "change of 2 keys on layer 0"},
        {keymap(R"([[["KC_Y", "KC_B"]], [["KC_Z", -1]]])"), "change of 2 keys"},
        {sections({KeyboardSection::Settings}), "QMK settings change"},
        {sections({KeyboardSection::Lighting}), "lighting change"},
        {sections({KeyboardSection::Keymap, KeyboardSection::Macros}), "changes to keymap and macros"},
        {sections({KeyboardSection::Keymap, KeyboardSection::Macros, KeyboardSection::Settings}),
         "changes to keymap, macros and QMK settings"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kelo::describe_change(c.change), QString::fromLatin1(c.name));
}

} // namespace
