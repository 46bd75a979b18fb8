// The knobs of VIA definitions (matrix keys marked "eN") on stock firmware,
// end to end against the simulator serving the corpus definition: their
// turns are read and written through the VIA encoder commands, pressing
// stays the matrix key, and dump, layout files and the offline keyboard
// hold the map.

#include "cli/dump_sections.h"
#include "core/definition/definition_document.h"
#include "core/protocol/dummy_keyboard.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/protocol_layout_file.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using Json = nlohmann::ordered_json;
using test::SimConnection;

struct KnobCase {
    const char* file;
    int via;
    int encoders;
    // The matrix position of knob 0 (its press).
    int row;
    int col;
    // KC_VOLU and MO(1) as the firmware numbers them.
    uint16_t volu;
    uint16_t mo1;
};

QString corpus_path(const char* file)
{
    return QStringLiteral("corpus/definitions-v3/") + QLatin1String(file);
}

sim::SimOptions stock_firmware(const KnobCase& c)
{
    sim::SimOptions options = test::sim_options_for(corpus_path(c.file));
    options.via_protocol = static_cast<uint16_t>(c.via);
    options.extension = false;
    options.serial_number = QStringLiteral("not-a-marker");
    options.layers = 2;
    return options;
}

Json definition_of(const KnobCase& c)
{
    return read_definition_bytes(test::read_data(corpus_path(c.file)));
}

class StockKnobs : public testing::TestWithParam<KnobCase> {
protected:
    StockKnobs() : link_(stock_firmware(GetParam())) {}

    std::unique_ptr<Keyboard> open() { return link_.open(definition_of(GetParam())); }
    sim::SimState& firmware() { return link_.sim->state(); }
    // The firmware's [clockwise, counter-clockwise] of one encoder.
    std::array<uint16_t, 2> slot(int layer, int encoder)
    {
        return firmware().encoders[static_cast<size_t>(firmware().encoder_index(layer, encoder))];
    }

    // Every request was one stock firmware knows, none an extension command.
    void expect_only_known_requests()
    {
        for (const sim::SimRequest& request : link_.sim->request_log()) {
            EXPECT_NE(static_cast<uint8_t>(request.report[1]), 0xFE) << request.report.toHex(' ').toStdString();
            ASSERT_TRUE(request.reply.has_value());
            EXPECT_NE(static_cast<uint8_t>(request.reply->at(0)), 0xFF) << request.report.toHex(' ').toStdString();
        }
    }

    SimConnection link_;
};

TEST_P(StockKnobs, TurnsAreReadFromTheFirmware)
{
    const auto keyboard = open();
    EXPECT_EQ(keyboard->encoder_count(), GetParam().encoders);
    EXPECT_EQ(firmware().encoder_count, GetParam().encoders);
    // The simulator starts encoder 0 at KC_1 clockwise, KC_2 the other way.
    EXPECT_EQ(keyboard->encoder_layout().at({0, 0, 0}), "KC_1");
    EXPECT_EQ(keyboard->encoder_layout().at({0, 0, 1}), "KC_2");
    const Json dump = cli::dump_keyboard(*keyboard);
    ASSERT_EQ(dump["encoders"].size(), 2u);
    EXPECT_EQ(dump["encoders"][0].size(), static_cast<size_t>(GetParam().encoders));
    EXPECT_EQ(dump["encoders"][0][0], Json::parse(R"(["KC_1", "KC_2"])"));
    expect_only_known_requests();
}

TEST_P(StockKnobs, TurnsAndPressAreWrittenApart)
{
    const auto keyboard = open();
    const auto& c = GetParam();
    keyboard->set_encoder(0, 0, 0, "KC_VOLU");
    keyboard->set_encoder(1, c.encoders - 1, 1, "MO(1)");
    keyboard->set_key(0, c.row, c.col, "KC_MUTE");

    EXPECT_EQ(slot(0, 0)[0], c.volu);
    EXPECT_EQ(slot(1, c.encoders - 1)[1], c.mo1);
    EXPECT_EQ(firmware().keymap[static_cast<size_t>(c.row * firmware().cols + c.col)], 0xA8); // KC_MUTE
    // A fresh connection reads back what was written.
    const auto again = open();
    EXPECT_EQ(again->encoder_layout().at({0, 0, 0}), "KC_VOLU");
    EXPECT_EQ(again->encoder_layout().at({1, c.encoders - 1, 1}), "MO(1)");
    EXPECT_EQ(again->layout().at({0, c.row, c.col}), "KC_MUTE");
    expect_only_known_requests();
}

TEST_P(StockKnobs, ALayoutFileRestoresTheTurns)
{
    {
        const auto keyboard = open();
        keyboard->set_encoder(0, 0, 1, "KC_VOLD");
        keyboard->set_encoder(1, 0, 0, "KC_PGUP");
    }
    const auto encoders = firmware().encoders;
    const QByteArray file = save_layout(*open());
    EXPECT_EQ(Json::parse(file.toStdString())["encoder_layout"][1][0][0], "KC_PGUP");

    for (auto& s : firmware().encoders)
        s = {0, 0};
    restore_layout(*open(), file);
    EXPECT_EQ(firmware().encoders, encoders);
    expect_only_known_requests();
}

INSTANTIATE_TEST_SUITE_P(Corpus, StockKnobs,
                         testing::Values(KnobCase{"drop__sense75__sense75.json", 12, 1, 0, 14, 0xA9, 0x5221},
                                         KnobCase{"tzarc__djinn__djinn.json", 12, 2, 5, 6, 0xA9, 0x5221},
                                         KnobCase{"drop__sense75__sense75.json", 13, 1, 0, 14, 0xA9, 0x5221},
                                         // Encoder commands since VIA 10, in the older numbering.
                                         KnobCase{"qvex__lynepad2__lynepad2.json", 10, 2, 4, 0, 0xA9, 0x5101}),
                         [](const auto& info) {
                             return "via" + std::to_string(info.param.via) + "_" +
                                    std::string(info.param.file).substr(0, 4);
                         });

// Without a device the offline keyboard keeps the knobs' turns itself.
TEST(OfflineKnobs, HoldTheirTurns)
{
    DummyKeyboard offline;
    offline.reload(read_definition_bytes(test::read_data(corpus_path("tzarc__djinn__djinn.json"))));
    EXPECT_EQ(offline.encoder_count(), 2);
    offline.set_encoder(0, 1, 0, "KC_VOLU");
    EXPECT_EQ(offline.encoder_layout().at({0, 1, 0}), "KC_VOLU");
    const Json file = Json::parse(save_layout(offline).toStdString());
    EXPECT_EQ(file["encoder_layout"][0][1][0], "KC_VOLU");
}

} // namespace
} // namespace kelo
