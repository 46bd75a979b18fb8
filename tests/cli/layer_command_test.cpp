/*
 * Runs the layer subcommand of kelo-cli against a simulated keyboard and compares its report with
 * the keycodes the keyboard holds afterwards. The fixture installs a simulator backend as the HID
 * backend, a test plugs a small board with a known keymap, and the command finds that board as it
 * would a real one. Expected keymaps are written out per layer, three keys each, so a wrong move
 * or a missed layer reference shows up as a wrong number.
 */
#include "core/hid/transport.h"
#include "sim/sim_backend.h"
#include "support/cli_capture.h"
#include "support/test_definitions.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::run_cli_captured;

// kelo-cli layer against keyboards of the in-process simulator, checking what
// the firmware holds afterwards.
class LayerCommand : public testing::Test {
protected:
    // The backend is set for the whole process. The member initialiser of backend_ has already run
    // here, so the pointer is valid.
    LayerCommand() { set_hid_backend(backend_); }
    // Removes the simulator again, so that tests outside this fixture do not find its keyboards.
    ~LayerCommand() override { set_hid_backend(nullptr); }

    // A 1x3 board of generation 6 with one encoder; layer n holds keymap[n].
    std::shared_ptr<sim::SimKeyboard> plug(int layers, const std::vector<uint16_t>& keymap)
    {
        sim::SimOptions options;
        options.definition =
            QByteArray::fromStdString(test::grid_definition(1, 3, test::all_positions(1, 3), false, 1).dump());
        // The count is narrowed to eight bits, so layers must stay below 256.
        options.layers = static_cast<uint8_t>(layers);
        options.keymap = keymap;
        // Callers may list only the first layers: the rest is filled with 0, which is KC_NO. With
        // four layers the keymap is 12 keycodes long.
        options.keymap->resize(static_cast<std::size_t>(layers * 3));
        // Both directions of the encoder start as KC_NO on each layer, so a change there stands
        // out.
        options.encoders = std::vector<std::array<uint16_t, 2>>(static_cast<std::size_t>(layers), {0, 0});
        return backend_->plug(options);
    }

    // Copies the three keys of layer n out of the flat keymap, indexes 6 to 8 for layer 2. The
    // layer must exist, as the range is not checked.
    static std::vector<uint16_t> layer(sim::SimKeyboard& sim, int n)
    {
        const auto& keymap = sim.state().keymap;
        return {keymap.begin() + n * 3, keymap.begin() + n * 3 + 3};
    }

    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
};

// Generation-6 numbers.
constexpr uint16_t KC_A = 0x04, KC_B = 0x05, KC_C = 0x06, KC_TRNS = 0x01;
// The low bits hold the layer: MO(n) is 0x5220 + n and TG(n) is 0x5260 + n.
constexpr uint16_t MO_1 = 0x5221, MO_3 = 0x5223, TG_2 = 0x5262, TG_1 = 0x5261;

// Taking layer 1 out and putting it back at 3 shifts the layers between down by one: 2 becomes 1,
// 3 becomes 2 and 1 becomes 3. References follow their layers, so MO(1) turns into MO(3), and the
// TG(2) that travels with the moved layer turns into TG(1).
TEST_F(LayerCommand, MoveRenumbersAndListsWhatChanged)
{
    const auto sim = plug(4, {MO_1, KC_A, 0, /* 1 */ KC_B, TG_2, 0, /* 2 */ KC_C, 0, 0});

    const auto result = run_cli_captured({"layer", "move", "1", "3"});

    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    // Changes are listed by position, old value against new. Layer 1 therefore shows TG(2) giving
    // way to KC_NO, and the renumbered TG(1) appears under layer 3.
    EXPECT_EQ(result.out, "move layer 1 to 3: 6 keys to change, 2 references renumbered\n"
                          "  layer 0 row 0 col 0: MO(1) -> MO(3)\n"
                          "  layer 1 row 0 col 0: KC_B -> KC_C\n"
                          "  layer 1 row 0 col 1: TG(2) -> KC_NO\n"
                          "  layer 2 row 0 col 0: KC_C -> KC_NO\n"
                          "  layer 3 row 0 col 0: KC_NO -> KC_B\n"
                          "  layer 3 row 0 col 1: KC_NO -> TG(1)\n");
    EXPECT_EQ(layer(*sim, 0), (std::vector<uint16_t>{MO_3, KC_A, 0}));
    EXPECT_EQ(layer(*sim, 1), (std::vector<uint16_t>{KC_C, 0, 0}));
    EXPECT_EQ(layer(*sim, 2), (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_EQ(layer(*sim, 3), (std::vector<uint16_t>{KC_B, TG_1, 0}));
}

TEST_F(LayerCommand, CopySwapAndClearWriteTheLayers)
{
    // Each case starts from the same three layers. A copy leaves references alone, since no layer
    // changes its number. The swap turns MO(1) into 0x5220, which is MO(0), and keeps TG(2).
    // Clearing to KC_TRNS counts 5 changes, three keys and two encoder directions; clearing to
    // KC_NO counts 2, because the third key and the encoder already hold 0.
    const struct {
        QStringList args;
        std::vector<std::vector<uint16_t>> after;
        std::array<uint16_t, 2> encoder1;
        const char* first_line;
    } cases[] = {
        {{"layer", "copy", "0", "2"},
         {{MO_1, KC_A, 0}, {KC_B, TG_2, 0}, {MO_1, KC_A, 0}},
         {0, 0},
         "copy layer 0 onto layer 2: 2 keys to change, 0 references renumbered\n"},
        {{"layer", "swap", "0", "1"},
         {{KC_B, TG_2, 0}, {0x5220, KC_A, 0}, {KC_C, 0, 0}},
         {0, 0},
         "swap layers 0 and 1: 4 keys to change, 1 reference renumbered\n"},
        {{"layer", "clear", "1"},
         {{MO_1, KC_A, 0}, {KC_TRNS, KC_TRNS, KC_TRNS}, {KC_C, 0, 0}},
         {KC_TRNS, KC_TRNS},
         "clear layer 1 to KC_TRNS: 5 keys to change, 0 references renumbered\n"},
        {{"layer", "clear", "1", "--to", "KC_NO"},
         {{MO_1, KC_A, 0}, {0, 0, 0}, {KC_C, 0, 0}},
         {0, 0},
         "clear layer 1 to KC_NO: 2 keys to change, 0 references renumbered\n"},
        {{"layer", "--dry-run", "move", "0", "2"},
         {{MO_1, KC_A, 0}, {KC_B, TG_2, 0}, {KC_C, 0, 0}},
         {0, 0},
         "move layer 0 to 2: 6 keys to change, 2 references renumbered (nothing written)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto sim = plug(3, {MO_1, KC_A, 0, KC_B, TG_2, 0, KC_C, 0, 0});
        const auto result = run_cli_captured(c.args);
        ASSERT_EQ(result.rc, 0) << result.err.toStdString();
        // The list of changed keys follows the first line and is not compared here.
        EXPECT_TRUE(result.out.startsWith(c.first_line)) << result.out.toStdString();
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(layer(*sim, n), c.after[static_cast<std::size_t>(n)]) << "layer " << n;
        // Layer 1's encoder goes with its keys.
        EXPECT_EQ(sim->state().encoders[1], c.encoder1);
        // The next case plugs a fresh board. Without this, two keyboards would be present and the
        // commands name no device.
        backend_->unplug(sim->options().path);
    }
}

// Seventeen layers give the highest layer number 16, one more than LT can hold in its four bits.
// 0x4F04 is 0x4000 | 15 << 8 | 0x04.
TEST_F(LayerCommand, RefusedAndWrongArgumentsWriteNothing)
{
    // LT15(KC_A) cannot follow layer 15 to 16.
    const auto sim = plug(17, {0x4F04, KC_A, 0});
    const std::vector<uint16_t> before = sim->state().keymap;
    // A null err means that the usage text is expected, which goes with status 2. A layer that is
    // not a number or not on the keyboard gives status 1 and a message of its own.
    const struct {
        QStringList args;
        int rc;
        const char* err;
    } cases[] = {
        {{"layer", "move", "15", "16"},
         1,
         "kelo-cli layer: cannot move layer 15 to 16: layer 0 row 0 col 0 holds LT15(KC_A), which cannot follow its "
         "layer (LT takes layers 0 to 15)\n"},
        {{"layer", "swap", "3", "17"}, 1, "kelo-cli layer: the keyboard has layers 0 to 16, not 17\n"},
        {{"layer", "clear", "2", "--to", "KC_A"},
         1,
         "kelo-cli layer: a layer is cleared to KC_TRNS or KC_NO, not KC_A\n"},
        {{"layer", "move", "x", "1"}, 1, "kelo-cli layer: a layer is a number from 0 to 255, got 'x'\n"},
        {{"layer", "move", "1"}, 2, nullptr},
        {{"layer", "spin", "0", "1"}, 2, nullptr},
        {{"layer", "copy", "0", "1", "--to", "KC_NO"}, 2, nullptr},
        {{"layer"}, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto result = run_cli_captured(c.args);
        EXPECT_EQ(result.rc, c.rc);
        if (c.err)
            EXPECT_EQ(result.err, c.err);
        else
            EXPECT_TRUE(result.err.startsWith("usage: kelo-cli layer")) << result.err.toStdString();
    }
    // One comparison covers all the cases, because none of them may change a key.
    EXPECT_EQ(sim->state().keymap, before);
}

} // namespace
} // namespace kelo
