#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/qmk_settings_definition.h"
#include "core/util/error.h"
#include "support/sim_connection.h"
#include "support/test_data.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::sim_options_for;
using test::SimConnection;
using Json = nlohmann::ordered_json;

const QString SMALL = QStringLiteral("definition/small.json");

int blocks_of(qsizetype bytes, int size)
{
    return static_cast<int>((bytes + size - 1) / size);
}

// First byte of every message the firmware received (after the report id),
// with the sub-command for extension commands: what kind of request it was.
std::vector<std::pair<int, int>> request_kinds(const sim::SimKeyboard& keyboard)
{
    std::vector<std::pair<int, int>> kinds;
    for (const auto& request : keyboard.request_log()) {
        const int command = static_cast<uint8_t>(request.report[1]);
        kinds.emplace_back(command, command == CMD_VIA_KELO_PREFIX ? static_cast<uint8_t>(request.report[2]) : -1);
    }
    return kinds;
}

TEST(KeyboardReload, ReadsWhatTheKeyboardHoldsInTheFewestRequests)
{
    sim::SimOptions options = sim_options_for(SMALL);
    options.layers = 3;
    options.layout_options = 0x00000005;
    options.keyboard_id = 0xD4A36200603E3007ULL; // needs all 64 bits
    SimConnection link(options);
    const sim::SimState& state = link.sim->state();

    const auto keyboard = link.open();

    EXPECT_EQ(keyboard->via_protocol(), 9);
    EXPECT_EQ(keyboard->kelo_protocol(), 6);
    EXPECT_EQ(keyboard->keyboard_id(), std::optional<uint64_t>(0xD4A36200603E3007ULL));
    EXPECT_FALSE(keyboard->sideload());
    ASSERT_TRUE(keyboard->definition().has_value());
    EXPECT_EQ(*keyboard->definition(), Json::parse(test::read_data(SMALL).toStdString()));
    EXPECT_EQ(keyboard->layers(), 3);
    EXPECT_EQ(keyboard->rows(), 3);
    EXPECT_EQ(keyboard->cols(), 4);
    EXPECT_TRUE(keyboard->kebl());
    EXPECT_EQ(keyboard->midi(), std::optional<QString>("basic"));
    EXPECT_EQ(keyboard->layout_options(), 5);

    // Every key of every layer, as the simulator holds it.
    ASSERT_FALSE(keyboard->rowcol().empty());
    EXPECT_EQ(keyboard->layout().size(), keyboard->rowcol().size() * 3);
    for (int layer = 0; layer < 3; ++layer) {
        for (const auto& [row, col] : keyboard->rowcol()) {
            const uint16_t held = state.keymap[static_cast<size_t>(state.keymap_index(layer, row, col))];
            EXPECT_EQ(keyboard->layout().at({layer, row, col}), keyboard->keycodes()->serialize(held))
                << layer << "," << row << "," << col;
        }
    }
    ASSERT_FALSE(keyboard->encoderpos().empty());
    EXPECT_EQ(keyboard->encoder_layout().size(), keyboard->encoderpos().size() * 3 * 2);
    for (int layer = 0; layer < 3; ++layer) {
        for (const int encoder : keyboard->encoderpos()) {
            const auto& held = state.encoders[static_cast<size_t>(state.encoder_index(layer, encoder))];
            EXPECT_EQ(keyboard->encoder_layout().at({layer, encoder, 0}), keyboard->keycodes()->serialize(held[0]));
            EXPECT_EQ(keyboard->encoder_layout().at({layer, encoder, 1}), keyboard->keycodes()->serialize(held[1]));
        }
    }

    // Every QMK setting the firmware has and the settings definition knows.
    int settings_reads = 0;
    for (const auto& [qsid, entry] : state.qmk_settings.entries) {
        if (QmkSettingsDefinition::current()->is_qsid_supported(qsid)) {
            EXPECT_EQ(keyboard->qmk_settings().settings().at(qsid), entry.value) << qsid;
            ++settings_reads;
        }
    }
    EXPECT_EQ(keyboard->qmk_settings().settings().size(), static_cast<size_t>(settings_reads));

    // One request per 32 bytes of definition, per 28 bytes of keymap, per
    // encoder and layer, per sixteen settings listed (the last reply holding
    // the end marker) and per setting read, plus the version, id, size,
    // layer count, dynamic entry counts (all 0 here) and layout options
    // queries, the macro count and buffer size queries, and one macro buffer
    // read (the empty macros all end within its first piece).
    const int definition_blocks = blocks_of(state.compressed_definition.size(), 32);
    const int keymap_reads = blocks_of(3 * 3 * 4 * 2, 28);
    const int encoder_reads = 3 * static_cast<int>(keyboard->encoderpos().size());
    // The definition names rgblight and backlight: four values and two.
    const int lighting_reads = 4 + 2;
    const int settings_queries = static_cast<int>(state.qmk_settings.entries.size()) / 16 + 1;
    const int macro_requests = 2 + 1;
    EXPECT_EQ(keyboard->macros().macro(), QByteArray(state.macro_count, '\0'));
    EXPECT_EQ(link.sim->request_count(),
              static_cast<uint64_t>(1 + 1 + 1 + definition_blocks + 1 + lighting_reads + 1 + keymap_reads +
                                    encoder_reads + 1 + settings_queries + settings_reads + macro_requests));
}

TEST(KeyboardReload, SideloadedKeyboardNeverReceivesAnExtensionCommand)
{
    sim::SimOptions options = sim_options_for(SMALL);
    options.extension = false;
    SimConnection link(options);

    const auto keyboard = link.open(Json::parse(test::read_data(SMALL).toStdString()));

    EXPECT_TRUE(keyboard->sideload());
    EXPECT_EQ(keyboard->kelo_protocol(), -1);
    EXPECT_FALSE(keyboard->keyboard_id().has_value());
    EXPECT_EQ(keyboard->encoder_layout().size(), 0u);
    EXPECT_FALSE(keyboard->layout().empty());
    for (const auto& [command, sub] : request_kinds(*link.sim)) {
        EXPECT_NE(command, CMD_VIA_KELO_PREFIX) << "extension sub-command " << sub;
    }
}

} // namespace
} // namespace kelo

namespace kelo {
namespace {

// Numbers written here, not taken from our tables: MO(1) and MO(7) in each
// generation.
constexpr uint16_t GEN5_MO_1 = 0x5101;
constexpr uint16_t GEN6_MO_1 = 0x5221;
constexpr uint16_t GEN6_MO_7 = 0x5227;

sim::SimOptions two_keys(uint32_t kelo_protocol, uint8_t layers, const QByteArray& path)
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(test::grid_definition(1, 2, {{0, 0}, {0, 1}}, false, 1).dump());
    options.kelo_protocol = kelo_protocol;
    options.layers = layers;
    options.path = path;
    return options;
}

TEST(KeyboardReload, ReadsKeycodesInTheNumberingOfTheKeyboardItReads)
{
    // A generation-5 keyboard of four layers is opened first ...
    SimConnection first(two_keys(5, 4, "/sim/first"));
    auto older = first.open();

    // ... then a generation-6 keyboard of eight layers whose keymap, encoder
    // and dynamic entries hold layer keycodes only its own numbering names.
    sim::SimOptions options = two_keys(6, 8, "/sim/second");
    options.keymap = std::vector<uint16_t>{GEN6_MO_7, GEN6_MO_1};
    options.encoders = std::vector<std::array<uint16_t, 2>>{{GEN6_MO_1, GEN6_MO_7}};
    options.dynamic.tap_dance = {sim::SimTapDance{GEN6_MO_1, GEN6_MO_7, 0, 0, 200}};
    options.dynamic.combo = {sim::SimCombo{{0x04, 0x05, 0, 0}, GEN6_MO_7}};
    SimConnection second(options);
    auto newer = second.open();

    EXPECT_EQ(newer->layout().at({0, 0, 0}), QStringLiteral("MO(7)"));
    EXPECT_EQ(newer->layout().at({0, 0, 1}), QStringLiteral("MO(1)"));
    EXPECT_EQ(newer->encoder_layout().at({0, 0, 0}), QStringLiteral("MO(1)"));
    EXPECT_EQ(newer->encoder_layout().at({0, 0, 1}), QStringLiteral("MO(7)"));
    ASSERT_EQ(newer->tap_dance().entries().size(), 1u);
    EXPECT_EQ(newer->tap_dance().entries()[0].on_tap, QStringLiteral("MO(1)"));
    EXPECT_EQ(newer->tap_dance().entries()[0].on_hold, QStringLiteral("MO(7)"));
    ASSERT_EQ(newer->combos().entries().size(), 1u);
    EXPECT_EQ(newer->combos().entries()[0].output, QStringLiteral("MO(7)"));

    // Each connection writes in its own keyboard's numbering, whichever was
    // opened last.
    older->set_key(0, 0, 1, QStringLiteral("MO(1)"));
    newer->set_key(0, 0, 0, QStringLiteral("MO(1)"));
    EXPECT_EQ(first.sim->state().keymap[1], GEN5_MO_1);
    EXPECT_EQ(second.sim->state().keymap[0], GEN6_MO_1);
}

} // namespace
} // namespace kelo
