/*
 * Drives the layer menu of a KeymapEditor against a simulated keyboard and checks what ends up in
 * the simulator's keymap. Each test calls open, sets up a MessageBoxAnswers with the reply to the
 * coming question, then picks a menu item by its text through choose. The answers object has to
 * exist before choose, because triggering the item runs the question at once. Results are read
 * straight from the simulator, so they show what was written rather than what the editor displays.
 */
#include "core/protocol/keyboard.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/editors/layout_options/layout_editor.h"
#include "ui/message_box.h"
#include "ui/support/editor_fixture.h"

#include <gtest/gtest.h>

#include <QMenu>

namespace kelo {
namespace {

using test::EditorFixture;

// Generation-6 numbers of the demo keyboard's firmware.
constexpr uint16_t KC_A = 0x04;
constexpr uint16_t MO_1 = 0x5221;
constexpr uint16_t MO_3 = 0x5223;
constexpr uint16_t FN_MO13 = 0x7C77;

// The layer menu of the keymap editor on the demo keyboard (four layers of
// 4 x 6 keys and an encoder), layer 0 key (0,0) holding `first`, everything
// else KC_A.
class LayerMenuTest : public testing::Test {
protected:
    // Can be called again within a test: the fixture is replaced, which destroys the old
    // simulator, so references into its state must not be kept across the call.
    void open(uint16_t first)
    {
        sim::SimOptions options = EditorFixture::demo_keyboard();
        // With four layers this makes 4 * 4 * 6 = 96 codes; the front one is layer 0, row 0,
        // column 0.
        options.keymap = std::vector<uint16_t>(static_cast<std::size_t>(options.layers) * 4 * 6, KC_A);
        options.keymap->front() = first;
        fixture = std::make_unique<EditorFixture>(std::move(options));
        layout.rebuild(fixture->entry_pointer());
        // Every encoder direction KC_A too, reread.
        for (auto& directions : fixture->sim().state().encoders)
            directions = {KC_A, KC_A};
        fixture->keyboard().reload_keymap();
        editor = &fixture->place(new KeymapEditor(&layout));
    }

    // Chooses "<submenu> / <item>" (or a top-level item) of layer `layer`'s menu.
    void choose(int layer, const QString& submenu, const QString& item)
    {
        // The caller owns the returned menu, and its actions must stay alive until trigger has
        // returned.
        std::unique_ptr<QMenu> menu(editor->layer_menu(layer));
        QMenu* from = menu.get();
        if (!submenu.isEmpty()) {
            from = nullptr;
            for (QAction* action : menu->actions()) {
                // The ampersand marks the keyboard shortcut in the text; text() returns a copy, so
                // removing it leaves the menu as it is.
                if (action->menu() && action->text().remove(QLatin1Char('&')) == submenu)
                    from = action->menu();
            }
            // A fatal assertion leaves only this helper; the calling test carries on with its own
            // checks.
            ASSERT_NE(from, nullptr) << submenu.toStdString();
        }
        for (QAction* action : from->actions()) {
            if (action->text().remove(QLatin1Char('&')) == item) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no " << item.toStdString();
    }

    uint16_t sim_key(int layer, int row, int col) const
    {
        const auto& state = fixture->sim().state();
        return state.keymap.at(static_cast<size_t>(state.keymap_index(layer, row, col)));
    }

    // Declared before the fixture, so it is destroyed after it; the editor is given a pointer to
    // it.
    LayoutEditor layout;
    std::unique_ptr<EditorFixture> fixture;
    KeymapEditor* editor = nullptr;
};

TEST_F(LayerMenuTest, AMoveAsksWithItsPreviewThenWritesAndRenumbers)
{
    open(MO_1);
    // One key unlike its neighbours makes the move visible: layer 1 is otherwise all KC_A, like
    // layers 2 and 3.
    fixture->sim().state().keymap.at(static_cast<size_t>(fixture->sim().state().keymap_index(1, 0, 1))) = 0x05;
    // The keyboard was read before the change above: reread it.
    fixture->keyboard().reload_keymap();
    MessageBoxAnswers answers{QMessageBox::Yes};

    choose(1, QStringLiteral("Move layer 1 to"), QStringLiteral("Layer 3"));

    ASSERT_EQ(answers.texts().size(), 1);
    // The three keys are (0,1) on layer 3, which gets 0x05, (0,1) on layer 1, which becomes KC_A,
    // and MO_1 on layer 0, which becomes MO_3.
    EXPECT_EQ(answers.texts()[0], "Move layer 1 to 3?\n\n3 keys will change on the keyboard. "
                                  "1 reference to a layer will be renumbered.");
    EXPECT_EQ(sim_key(0, 0, 0), MO_3);
    EXPECT_EQ(sim_key(3, 0, 1), 0x05);
    EXPECT_EQ(sim_key(1, 0, 1), KC_A);
    EXPECT_TRUE(fixture->host.errors.empty());
}

TEST_F(LayerMenuTest, NoWritesNothingAndARefusedMoveIsShown)
{
    open(MO_1);
    const std::vector<uint16_t> before = fixture->sim().state().keymap;
    {
        MessageBoxAnswers answers{QMessageBox::No};
        choose(0, QStringLiteral("Swap layer 0 with"), QStringLiteral("Layer 1"));
        EXPECT_EQ(answers.shown().size(), 1u);
    }
    {
        // Layer 0 and 2 hold the same keys: nothing to write, said so.
        MessageBoxAnswers answers;
        // Layers 1 and 2 are both all KC_A, since open puts its special key on layer 0 only.
        choose(1, QStringLiteral("Copy layer 1 to"), QStringLiteral("Layer 2"));
        EXPECT_EQ(answers.texts(), QStringList{"Nothing would change: the layers hold the same keys."});
    }
    EXPECT_EQ(fixture->sim().state().keymap, before);

    // This one keycode names two layers at once, so moving layer 1 to 2 cannot be followed by
    // renumbering it.
    open(FN_MO13);
    const std::vector<uint16_t> fn_before = fixture->sim().state().keymap;
    MessageBoxAnswers answers{QMessageBox::Yes};
    choose(1, QStringLiteral("Move layer 1 to"), QStringLiteral("Layer 2"));
    EXPECT_TRUE(answers.shown().empty()) << "refused before the question";
    ASSERT_EQ(fixture->host.errors.size(), 1u);
    EXPECT_TRUE(fixture->host.errors[0].contains("always names layers 1 and 3"))
        << fixture->host.errors[0].toStdString();
    EXPECT_EQ(fixture->sim().state().keymap, fn_before);
}

TEST_F(LayerMenuTest, ClearToKcNoClearsTheWholeLayer)
{
    open(MO_1);
    MessageBoxAnswers answers{QMessageBox::Yes};

    choose(2, QString(), QStringLiteral("Clear layer 2 to KC_NO"));

    ASSERT_EQ(answers.shown().size(), 1u);
    int cleared = 0;
    for (const auto& [key, code] : fixture->keyboard().layout()) {
        const auto [layer, row, col] = key;
        EXPECT_EQ(sim_key(layer, row, col), layer == 2 ? 0 : (layer == 0 && row == 0 && col == 0 ? MO_1 : KC_A))
            << layer << "," << row << "," << col;
        cleared += layer == 2;
    }
    // Keeps the loop above from passing without having visited the layer; a full one has 4 * 6 =
    // 24 keys.
    EXPECT_GT(cleared, 20);
    const auto& state = fixture->sim().state();
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ(state.encoders.at(static_cast<std::size_t>(state.encoder_index(layer, 0))),
                  (std::array<uint16_t, 2>{uint16_t(layer == 2 ? 0 : KC_A), uint16_t(layer == 2 ? 0 : KC_A)}));
}

} // namespace
} // namespace kelo
