/*
 * Checks that moving, swapping, copying and clearing layers rewrites what names a layer, and that
 * a change the keycodes cannot express is refused before the keyboard is touched. The first table
 * of cases starts from one set of carriers written through a keyboard; a second keyboard on the
 * same simulator makes and applies the plan, and a third is compared and then undoes it. The
 * second table puts raw keycode numbers straight into the simulated keymap, because it tests how
 * many bits a layer number has in each keycode generation. Both tables hold the plan as a
 * function, worked out from the keyboard opened for that case.
 */
#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layer_tools.h"
#include "core/util/error.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <gtest/gtest.h>

#include <functional>

namespace kelo {
namespace {

using test::SimConnection;

// Layer tools against the simulated firmware: the plan is worked out from a
// keyboard read from the simulator, applied through the connection, and the
// result is read back from a fresh connection (what the firmware now holds).

constexpr int KEYS = 3;

// One layer: three keys and one encoder's two directions.
struct LayerText {
    std::array<const char*, KEYS> keys;
    std::array<const char*, 2> encoder;
};

// Everything that can refer to a layer.
struct Carriers {
    std::array<LayerText, 4> layers;
    // In the order on tap, on hold, on double tap, on tap and hold; write_carriers and
    // expect_carriers both rely on it.
    std::array<const char*, 4> tap_dance;
    std::array<const char*, 5> combo; // four inputs, the output
    const char* override_trigger;
    const char* override_replacement;
    // Bit n stands for layer n, so 0b0110 is layers 1 and 2. Moving layer 1 to 3 turns 1 into 3
    // and 2 into 1, which gives 0b1010.
    int override_layers;
    const char* macro_key;
};

// The references cover MO, LT, TG, TO, OSL, DF, TT and LM and name each of the four layers, so a
// renumbering that misses one of these kinds shows up. The plain keycodes between them must come
// through with their text unchanged. The counts in PERMUTATIONS are worked out from exactly these
// values; changing one here means recounting there.
const Carriers START = {
    {{
        {{"MO(1)", "LT2(KC_A)", "TG(3)"}, {"TO(1)", "KC_B"}},
        {{"KC_TRNS", "TO(0)", "OSL(2)"}, {"DF(2)", "KC_TRNS"}},
        {{"TT(3)", "KC_C", "LM(3, MOD_LCTL)"}, {"KC_TRNS", "MO(0)"}},
        {{"KC_D", "TO(2)", "KC_TRNS"}, {"KC_NO", "TT(1)"}},
    }},
    {"MO(1)", "TG(2)", "KC_A", "LT3(KC_B)"},
    {"MO(2)", "KC_A", "KC_NO", "KC_NO", "TG(1)"},
    "KC_A",
    "MO(3)",
    0b0110,
    "MO(2)",
};

// The start with other layers, everything else as it was.
Carriers with_layers(const std::array<LayerText, 4>& layers)
{
    // Serves the copy and clear cases: they replace one layer's contents but renumber nothing, so
    // the tap dance, combo, override and macro must stay as in START.
    Carriers c = START;
    c.layers = layers;
    return c;
}

sim::SimOptions board(uint32_t kelo_protocol, int layers)
{
    sim::SimOptions options;
    options.definition =
        QByteArray::fromStdString(test::grid_definition(1, KEYS, test::all_positions(1, KEYS), false, 1).dump());
    options.kelo_protocol = kelo_protocol;
    options.layers = static_cast<uint8_t>(layers);
    // One row of KEYS keys per layer, starting as zeros, so key `col` of layer n is entry n * KEYS
    // + col. The limit cases write to and read from the keymap by that rule.
    options.keymap = std::vector<uint16_t>(static_cast<std::size_t>(layers * KEYS), 0);
    options.encoders = std::vector<std::array<uint16_t, 2>>(static_cast<std::size_t>(layers), {0, 0});
    options.dynamic.tap_dance = {{}};
    options.dynamic.combo = {{}};
    options.dynamic.key_override = {{}};
    options.macro_count = 2;
    options.macro_memory = 64;
    options.unlocked = true;
    return options;
}

// Puts the carriers on the keyboard through the ordinary operations.
void write_carriers(Keyboard& keyboard, const Carriers& c)
{
    for (int layer = 0; layer < 4; ++layer) {
        for (int col = 0; col < KEYS; ++col)
            keyboard.set_key(layer, 0, col, QString::fromLatin1(c.layers[layer].keys[col]));
        for (int dir = 0; dir < 2; ++dir)
            keyboard.set_encoder(layer, 0, dir, QString::fromLatin1(c.layers[layer].encoder[dir]));
    }
    TapDanceEntry td;
    td.on_tap = QString::fromLatin1(c.tap_dance[0]);
    td.on_hold = QString::fromLatin1(c.tap_dance[1]);
    td.on_double_tap = QString::fromLatin1(c.tap_dance[2]);
    td.on_tap_hold = QString::fromLatin1(c.tap_dance[3]);
    td.tapping_term = 200;
    keyboard.tap_dance_set(0, td);
    ComboEntry combo;
    for (int i = 0; i < 4; ++i)
        combo.keys[i] = QString::fromLatin1(c.combo[i]);
    combo.output = QString::fromLatin1(c.combo[4]);
    keyboard.combo_set(0, combo);
    KeyOverrideEntry ko;
    ko.trigger = QString::fromLatin1(c.override_trigger);
    ko.replacement = QString::fromLatin1(c.override_replacement);
    ko.layers = c.override_layers;
    ko.options = KeyOverrideOptions(0x80);
    keyboard.key_override_set(0, ko);
    // The macros are serialized together and sent as one buffer. The second, plain text, names no
    // layer and is there to show that rewriting the first leaves its neighbour intact.
    keyboard.set_macro(keyboard.macros().macros_serialize(
        {Macro{ActionTap({QString::fromLatin1(c.macro_key)})}, Macro{ActionText(QStringLiteral("hi"))}}));
}

// Compares what a fresh connection reads with the carriers, every keycode
// taken in the keyboard's own spelling.
void expect_carriers(const Keyboard& keyboard, const Carriers& c)
{
    // The keyboard holds names in its own spelling, which can differ from the one in the tables,
    // so the expected side is normalized before comparing. It uses the keycodes of the keyboard
    // under test, as the two generations number them differently.
    const auto norm = [&](const char* name) { return keyboard.keycodes()->normalize(QString::fromLatin1(name)); };
    for (int layer = 0; layer < 4; ++layer) {
        for (int col = 0; col < KEYS; ++col)
            EXPECT_EQ(keyboard.layout().at({layer, 0, col}), norm(c.layers[layer].keys[col]))
                << "layer " << layer << " col " << col;
        for (int dir = 0; dir < 2; ++dir)
            EXPECT_EQ(keyboard.encoder_layout().at({layer, 0, dir}), norm(c.layers[layer].encoder[dir]))
                << "layer " << layer << " encoder direction " << dir;
    }
    const TapDanceEntry& td = keyboard.tap_dance_get(0);
    EXPECT_EQ((std::array{td.on_tap, td.on_hold, td.on_double_tap, td.on_tap_hold}),
              (std::array{norm(c.tap_dance[0]), norm(c.tap_dance[1]), norm(c.tap_dance[2]), norm(c.tap_dance[3])}));
    EXPECT_EQ(td.tapping_term, 200);
    const ComboEntry& combo = keyboard.combo_get(0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(combo.keys[i], norm(c.combo[i])) << "combo input " << i;
    EXPECT_EQ(combo.output, norm(c.combo[4]));
    const KeyOverrideEntry& ko = keyboard.key_override_get(0);
    EXPECT_EQ(ko.trigger, norm(c.override_trigger));
    EXPECT_EQ(ko.replacement, norm(c.override_replacement));
    EXPECT_EQ(ko.layers, c.override_layers);
    EXPECT_EQ(ko.options.serialize(), 0x80);
    const std::vector<Macro> macros = keyboard.macros().macros_deserialize(keyboard.macros().macro());
    // Guards the two index accesses below. A failing ASSERT leaves only this helper; the calling
    // test goes on.
    ASSERT_EQ(macros.size(), 2u);
    EXPECT_EQ(macros[0], (Macro{ActionTap({norm(c.macro_key)})}));
    EXPECT_EQ(macros[1], (Macro{ActionText(QStringLiteral("hi"))}));
}

struct PermutationCase {
    const char* name;
    std::function<LayerPlan(const Keyboard&)> plan;
    Carriers after;
    // Keys and encoder directions whose content differs afterwards, out of 4 * (3 + 2) = 20.
    // Moving 1 to 3 gives 19, since KC_B on layer 0's encoder is the one that stays the same.
    int key_changes;
    // References whose number changed, wherever they are; an override's layer mask counts once.
    // Swapping 0 and 2 gives 10: six on keys and encoders (LT2, TO(0), OSL(2), DF(2), MO(0),
    // TO(2)), TG(2) in the tap dance, MO(2) in the combo, the mask and the macro's MO(2).
    int renumbered;
};

// A move shifts the layers in between by one. Moving 1 to 3 makes the new order 0, 2, 3, 1, so
// references follow 1 to 3, 2 to 1 and 3 to 2. Moving 3 to 0 shifts the others up, which changes
// the number of each layer and so renumbers all 20 references.
const PermutationCase PERMUTATIONS[] = {
    {"move 1 to 3",
     [](const Keyboard& k) { return plan_layer_move(k, 1, 3); },
     {{{
          {{"MO(3)", "LT1(KC_A)", "TG(2)"}, {"TO(3)", "KC_B"}},
          {{"TT(2)", "KC_C", "LM(2, MOD_LCTL)"}, {"KC_TRNS", "MO(0)"}},
          {{"KC_D", "TO(1)", "KC_TRNS"}, {"KC_NO", "TT(3)"}},
          {{"KC_TRNS", "TO(0)", "OSL(1)"}, {"DF(1)", "KC_TRNS"}},
      }},
      {"MO(3)", "TG(1)", "KC_A", "LT2(KC_B)"},
      {"MO(1)", "KC_A", "KC_NO", "KC_NO", "TG(3)"},
      "KC_A",
      "MO(2)",
      0b1010,
      "MO(1)"},
     19,
     18},
    {"move 3 to 0",
     [](const Keyboard& k) { return plan_layer_move(k, 3, 0); },
     {{{
          {{"KC_D", "TO(3)", "KC_TRNS"}, {"KC_NO", "TT(2)"}},
          {{"MO(2)", "LT3(KC_A)", "TG(0)"}, {"TO(2)", "KC_B"}},
          {{"KC_TRNS", "TO(1)", "OSL(3)"}, {"DF(3)", "KC_TRNS"}},
          {{"TT(0)", "KC_C", "LM(0, MOD_LCTL)"}, {"KC_TRNS", "MO(1)"}},
      }},
      {"MO(2)", "TG(3)", "KC_A", "LT0(KC_B)"},
      {"MO(3)", "KC_A", "KC_NO", "KC_NO", "TG(2)"},
      "KC_A",
      "MO(0)",
      0b1100,
      "MO(3)"},
     20,
     20},
    {"swap 0 and 2",
     [](const Keyboard& k) { return plan_layer_swap(k, 0, 2); },
     {{{
          {{"TT(3)", "KC_C", "LM(3, MOD_LCTL)"}, {"KC_TRNS", "MO(2)"}},
          {{"KC_TRNS", "TO(2)", "OSL(0)"}, {"DF(0)", "KC_TRNS"}},
          {{"MO(1)", "LT0(KC_A)", "TG(3)"}, {"TO(1)", "KC_B"}},
          {{"KC_D", "TO(0)", "KC_TRNS"}, {"KC_NO", "TT(1)"}},
      }},
      {"MO(1)", "TG(0)", "KC_A", "LT3(KC_B)"},
      {"MO(0)", "KC_A", "KC_NO", "KC_NO", "TG(1)"},
      "KC_A",
      "MO(3)",
      0b0011,
      "MO(0)"},
     14,
     10},
    // A copy takes the layer as it is: its MO(1) still names layer 1.
    {"copy 0 onto 3", [](const Keyboard& k) { return plan_layer_copy(k, 0, 3); },
     with_layers({{
         START.layers[0],
         START.layers[1],
         START.layers[2],
         START.layers[0],
     }}),
     5, 0},
    {"clear 2 to KC_NO", [](const Keyboard& k) { return plan_layer_clear(k, 2, QStringLiteral("KC_NO")); },
     with_layers({{
         START.layers[0],
         START.layers[1],
         {{"KC_NO", "KC_NO", "KC_NO"}, {"KC_NO", "KC_NO"}},
         START.layers[3],
     }}),
     5, 0},
    {"clear 3 to KC_TRNS", [](const Keyboard& k) { return plan_layer_clear(k, 3, QStringLiteral("KC_TRNS")); },
     with_layers({{
         START.layers[0],
         START.layers[1],
         START.layers[2],
         {{"KC_TRNS", "KC_TRNS", "KC_TRNS"}, {"KC_TRNS", "KC_TRNS"}},
     }}),
     4, 0},
};

// Every case in both keycode generations; then the reversed plan must put
// the keyboard back as it was.
TEST(LayerTools, EveryCarrierFollowsItsLayerInBothGenerations)
{
    for (const uint32_t generation : {5u, 6u}) {
        for (const PermutationCase& c : PERMUTATIONS) {
            SCOPED_TRACE(testing::Message() << c.name << ", generation " << generation);
            SimConnection link(board(generation, 4));
            {
                const auto keyboard = link.open();
                write_carriers(*keyboard, START);
            }
            // Declared outside the blocks because it outlives the keyboard it was worked out from:
            // its reverse is applied through the next one.
            LayerPlan plan;
            {
                const auto keyboard = link.open();
                plan = c.plan(*keyboard);
                EXPECT_EQ(plan.key_changes(), c.key_changes);
                EXPECT_EQ(plan.renumbered, c.renumbered);
                // One line per changed key or encoder direction and per changed dynamic entry, and
                // a single line for the macros however many of them changed.
                EXPECT_EQ(plan.change_lines().size(),
                          c.key_changes + static_cast<int>(plan.tap_dance.size() + plan.combos.size() +
                                                           plan.key_overrides.size() + (plan.macros ? 1 : 0)));
                apply_layer_plan(*keyboard, plan);
            }
            {
                const auto keyboard = link.open();
                expect_carriers(*keyboard, c.after);
                apply_layer_plan(*keyboard, plan.reversed());
            }
            expect_carriers(*link.open(), START);
        }
    }
}

// --- numbering limits

struct LimitCase {
    const char* name;
    uint32_t generation;
    int layers;
    // Numbers on layer 0, keys 0 to 2.
    std::array<uint16_t, KEYS> keys;
    // A bit mask like Carriers::override_layers; 0 puts the override on no layer, so it cannot be
    // the cause of a refusal.
    int override_layers;
    std::function<LayerPlan(const Keyboard&)> plan;
    // Where layer 0's keys end up.
    int landing;
    // Absent: refused, with this text in the message.
    std::optional<std::array<uint16_t, KEYS>> after;
    // Null where the plan is accepted; the test reads it only when `after` is absent.
    const char* refusal;
};

constexpr uint16_t KC_A = 0x04;

// The numbers are raw so that the bit fields can be seen. LT15(KC_A) is 0x4F04, with the layer in
// bits 8 to 11: as layer 0 it becomes 0x4004, while layer 16 has no room. LM in generation 5 has
// the layer in bits 4 to 7, so 0x5912 turns into 0x59E2 when 1 becomes 14. In generation 6 the
// layer starts at bit 5, and 0x51E1 is layer 15 with modifier bits 1.
const LimitCase LIMITS[] = {
    // LT keeps the layer in four bits in both generations.
    {"LT15 moved to 16, generation 5",
     5,
     17,
     {0x4F04, KC_A, 0},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 15, 16); },
     0,
     std::nullopt,
     "LT takes layers 0 to 15"},
    {"LT15 moved to 16, generation 6",
     6,
     17,
     {0x4F04, KC_A, 0},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 15, 16); },
     0,
     std::nullopt,
     "LT takes layers 0 to 15"},
    {"LT15 swapped with 0",
     6,
     17,
     {0x4F04, 0x5220, 0},
     0,
     [](const Keyboard& k) { return plan_layer_swap(k, 0, 15); },
     15,
     std::array<uint16_t, KEYS>{0x4004, 0x522F, 0},
     nullptr},
    // TO: four bits beside the on-press flag in generation 5, 32 in 6.
    {"TO(15) moved to 16, generation 5",
     5,
     17,
     {0x501F, 0, 0},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 15, 16); },
     0,
     std::nullopt,
     "TO takes layers 0 to 15"},
    {"TO(15) moved to 16, generation 6",
     6,
     17,
     {0x520F, 0, 0},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 15, 16); },
     0,
     std::array<uint16_t, KEYS>{0x5210, 0, 0},
     nullptr},
    {"TO(31) moved to 0, generation 6",
     6,
     32,
     {0x521F, 0x5220, 0x5200},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 31, 0); },
     1,
     std::array<uint16_t, KEYS>{0x5200, 0x5221, 0x5201},
     nullptr},
    {"TO(0) moved to 15, generation 5",
     5,
     16,
     {0x5010, 0x5011, 0x501F},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 0, 15); },
     15,
     std::array<uint16_t, KEYS>{0x501F, 0x5010, 0x501E},
     nullptr},
    // MO and its kin take a whole byte in generation 5.
    {"MO(15) moved to 16, generation 5",
     5,
     17,
     {0x510F, 0x530F, 0x580F},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 15, 16); },
     0,
     std::array<uint16_t, KEYS>{0x5110, 0x5310, 0x5810},
     nullptr},
    {"MO(31) moved to 30, generation 6",
     6,
     32,
     {0x523F, 0x527F, 0x52DF},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 31, 30); },
     0,
     std::array<uint16_t, KEYS>{0x523E, 0x527E, 0x52DE},
     nullptr},
    // LM: the layer above the modifiers, four bits in both generations.
    {"LM(15) moved to 16, generation 6",
     6,
     17,
     {0x51E1, 0, 0},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 15, 16); },
     0,
     std::nullopt,
     "LM takes layers 0 to 15"},
    {"LM(15) moved to 16, generation 5",
     5,
     17,
     {0x59F1, 0, 0},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 15, 16); },
     0,
     std::nullopt,
     "LM takes layers 0 to 15"},
    {"LM(1) swapped with 14, generation 5",
     5,
     16,
     {0x5912, 0, 0},
     0,
     [](const Keyboard& k) { return plan_layer_swap(k, 1, 14); },
     0,
     std::array<uint16_t, KEYS>{0x59E2, 0, 0},
     nullptr},
    // QMK's persistent default layer keys, generation 6 only.
    {"PDF(1) swapped with 3",
     6,
     4,
     {0x52E1, 0x52E3, 0x52E0},
     0,
     [](const Keyboard& k) { return plan_layer_swap(k, 1, 3); },
     0,
     std::array<uint16_t, KEYS>{0x52E3, 0x52E1, 0x52E0},
     nullptr},
    // A key override's mask has sixteen bits.
    {"override on layer 15 moved to 16",
     6,
     17,
     {KC_A, 0, 0},
     1 << 15,
     [](const Keyboard& k) { return plan_layer_move(k, 15, 16); },
     0,
     std::nullopt,
     "layer mask holds layers 0 to 15"},
    // The product's Fn keys always name layers 1, 2 and 3.
    {"FN_MO13 with layer 1 moved",
     6,
     4,
     {0x7C77, 0, 0},
     0,
     [](const Keyboard& k) { return plan_layer_move(k, 1, 2); },
     0,
     std::nullopt,
     "always names layers 1 and 3"},
    {"FN_MO23 with layers 0 and 1 swapped",
     5,
     4,
     {0x5F11, 0x5100, 0},
     0,
     [](const Keyboard& k) { return plan_layer_swap(k, 0, 1); },
     1,
     std::array<uint16_t, KEYS>{0x5F11, 0x5101, 0},
     nullptr},
};

// A refusal has to come from the planning step: the case passes only if making the plan throws,
// with the expected text, and no request has reached the simulator since the keyboard was opened.
TEST(LayerTools, NumberingLimitsRefuseBeforeAnythingIsWritten)
{
    for (const LimitCase& c : LIMITS) {
        SCOPED_TRACE(c.name);
        sim::SimOptions options = board(c.generation, c.layers);
        // Placed in the simulator's keymap before the keyboard is opened, so the numbers are used
        // as given and are not first translated from names by set_key.
        std::copy(c.keys.begin(), c.keys.end(), options.keymap->begin());
        options.dynamic.key_override = {{KC_A, 0x05, static_cast<uint16_t>(c.override_layers), 0, 0, 0, 0x80}};
        SimConnection link(options);
        const auto keyboard = link.open();
        const std::vector<uint16_t> keymap_before = link.sim->state().keymap;
        const std::size_t requests_before = link.sim->request_log().size();
        if (!c.after) {
            try {
                const LayerPlan plan = c.plan(*keyboard);
                ADD_FAILURE() << "planned " << plan.key_changes() << " changes";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(QLatin1String(c.refusal))) << e.message().toStdString();
            }
            EXPECT_EQ(link.sim->request_log().size(), requests_before);
            EXPECT_EQ(link.sim->state().keymap, keymap_before);
            continue;
        }
        apply_layer_plan(*keyboard, c.plan(*keyboard));
        const std::vector<uint16_t>& keymap = link.sim->state().keymap;
        // Layer 0's keys are looked for where the plan put that layer. After TO(0) is moved to 15,
        // for example, they are entries 45 to 47.
        const auto at = [&](int col) { return keymap[static_cast<std::size_t>(c.landing * KEYS + col)]; };
        EXPECT_EQ((std::array{at(0), at(1), at(2)}), *c.after);
    }
}

// The layers are named by their numbers; one given twice or one the keyboard
// does not have is refused, and so is a clear to anything but KC_TRNS or
// KC_NO.
TEST(LayerTools, BadLayersAndFillsAreRefused)
{
    // Four layers, so 3 is the highest valid number and 4 the first one past the end.
    SimConnection link(board(6, 4));
    const auto keyboard = link.open();
    const std::function<void()> refused[] = {
        [&] { plan_layer_move(*keyboard, 1, 4); },
        [&] { plan_layer_move(*keyboard, -1, 0); },
        [&] { plan_layer_swap(*keyboard, 2, 2); },
        [&] { plan_layer_copy(*keyboard, 4, 0); },
        [&] { plan_layer_clear(*keyboard, 4, QStringLiteral("KC_NO")); },
        [&] { plan_layer_clear(*keyboard, 0, QStringLiteral("KC_A")); },
        [&] { plan_layer_clear(*keyboard, 0, QString()); },
    };
    for (std::size_t i = 0; i < std::size(refused); ++i)
        EXPECT_THROW(refused[i](), Error) << "case " << i;
    // The longer name of KC_TRNS is accepted too, so the fill is not compared by its literal text
    // alone.
    EXPECT_NO_THROW(plan_layer_clear(*keyboard, 0, QStringLiteral("KC_TRANSPARENT")));
}

} // namespace
} // namespace kelo
