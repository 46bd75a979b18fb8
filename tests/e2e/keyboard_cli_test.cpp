/*
 * Runs kelo-cli commands against a simulated keyboard in a process of its own and checks their
 * return codes, messages and JSON. The fixture writes a definition and a keymap into a temporary
 * folder and points the HID backend at its devices subfolder, where the simulator then puts its
 * keyboard. The keymap and the lock live in the simulator, so commands within a test build on
 * those before them. Tests that start a second simulator stop the first one beforehand, since both
 * use the same device path.
 */
#include "core/hid/transport.h"
#include "core/hid/virtual_backend.h"
#include "support/cli_capture.h"
#include "support/sim_process.h"
#include "support/test_data.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::run_cli_captured;
using test::SimProcess;
using Json = nlohmann::ordered_json;

// kelo-cli against kelo-sim in its own process, through the virtual HID
// folder: the whole path a real keyboard's reports take.
class KeyboardCliOutOfProcess : public testing::Test {
protected:
    // The backend is set before the devices folder exists; start_sim or the test itself creates
    // it. After a failed ASSERT in here the test body does not run.
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        definition_ = root_.filePath("definition.json");
        QFile file(definition_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(test::grid_definition(2, 3, test::all_positions(2, 3), true, 1).dump()));
        file.close();
        keymap_ = root_.filePath("keymap.json");
        QFile keymap(keymap_);
        ASSERT_TRUE(keymap.open(QIODevice::WriteOnly));
        // Two layers of two rows and three columns, matching the definition and --layers 2. 4 to 9
        // read back as KC_A to KC_F; 0x0204, LSFT(KC_A), is a string because JSON has no
        // hexadecimal numbers.
        keymap.write(R"([[[4, 5, 6], [7, 8, 9]], [["0x0204", 0, 0], [0, 0, 0]]])");
        keymap.close();
        set_hid_backend(std::make_shared<VirtualBackend>(root_.filePath("devices")));
    }
    // The backend is shared by the whole process while its folder goes with root_, so it is
    // replaced after each test.
    void TearDown() override { set_hid_backend(nullptr); }

    void start_sim(const QStringList& extra)
    {
        ASSERT_TRUE(QDir().mkpath(root_.filePath("devices")));
        ASSERT_TRUE(sim_.start(root_.filePath("devices/kb"), QStringList{"--definition", definition_, "--layers", "2",
                                                                         "--keymap", keymap_, "--layout-options", "1"} +
                                                                 extra))
            << sim_.error().toStdString();
    }

    // Declared first and so destroyed last: the folder must outlast sim_, whose device lives in
    // it.
    QTemporaryDir root_;
    QString definition_;
    QString keymap_;
    SimProcess sim_;
};

// A VIA v3 keyboard of the corpus on stock firmware of VIA 12 whose build
// left out the RGB matrix its definition names: the dump holds its knob's
// turns and lists the RGB matrix as missing instead of zeros.
TEST_F(KeyboardCliOutOfProcess, AStockKnobKeyboardWithoutItsRgbMatrix)
{
    const QString file = test::data_path("corpus/definitions-v3/drop__sense75__sense75.json");
    ASSERT_TRUE(QDir().mkpath(root_.filePath("devices")));
    ASSERT_TRUE(sim_.start(root_.filePath("devices/kb"),
                           {"--definition", file, "--layers", "2", "--no-extension", "--via-protocol", "12", "--serial",
                            "stock", "--lacks-lighting", "rgb_matrix"}))
        << sim_.error().toStdString();
    const auto dump = run_cli_captured({"dump", "--sideload", file});
    ASSERT_EQ(dump.rc, 0) << dump.err.toStdString();
    const Json out = Json::parse(dump.out.toStdString());
    // Encoders are nested by layer, knob and direction: layer 0 has one knob with two turns.
    EXPECT_EQ(out["encoders"][0], Json::parse(R"([["KC_1", "KC_2"]])"));
    // The definition still names the RGB matrix, only the firmware lacks it. The brightness is
    // therefore -1, which cannot be mistaken for a reading of zero.
    EXPECT_EQ(out["lighting"]["lighting_qmk_rgb_matrix"], true);
    EXPECT_EQ(out["lighting"]["missing_in_firmware"], Json::array({"rgb_matrix"}));
    EXPECT_EQ(out["lighting"]["rgb_matrix_brightness"], -1);
}

TEST_F(KeyboardCliOutOfProcess, DumpSetKeyAndUnlock)
{
    // The unlock key at row 1, column 2 is held from the start, so unlocking needs nobody at the
    // keyboard. The counter of 2 shows up as the lines "counter 1" and "counter 0" before
    // "unlocked".
    start_sim({"--unlock-keys", "1,2", "--pressed", "1,2", "--unlock-counter", "2"});

    const auto dump = run_cli_captured({"dump"});
    ASSERT_EQ(dump.rc, 0) << dump.err.toStdString();
    const Json state = Json::parse(dump.out.toStdString());
    EXPECT_EQ(state["keymap"], Json::parse(R"json([[["KC_A", "KC_B", "KC_C"], ["KC_D", "KC_E", "KC_F"]],
                                               [["LSFT(KC_A)", "KC_NO", "KC_NO"], ["KC_NO", "KC_NO", "KC_NO"]]])json"));
    EXPECT_EQ(state["layout_options"], 1);
    // One entry per layer, not per knob: the definition has one knob, the keyboard two layers.
    EXPECT_EQ(state["encoders"].size(), 2u);

    // Layer, row and column, in this order. The key is written while the keyboard is still locked:
    // an ordinary keycode needs no unlock.
    const auto set = run_cli_captured({"set-key", "1", "1", "2", "KC_ESC"});
    ASSERT_EQ(set.rc, 0) << set.err.toStdString();
    const auto unlock = run_cli_captured({"unlock"});
    ASSERT_EQ(unlock.rc, 0) << unlock.err.toStdString();
    EXPECT_EQ(unlock.out, "The keyboard is locked. Hold these keys (row,col) until it unlocks: (1,2)\n"
                          "counter 1\ncounter 0\nunlocked\n");

    // A fresh connection reads the key back from the other process.
    const auto again = run_cli_captured({"dump"});
    ASSERT_EQ(again.rc, 0) << again.err.toStdString();
    EXPECT_EQ(Json::parse(again.out.toStdString())["keymap"][1][1][2], "KC_ESCAPE");
    const auto lock = run_cli_captured({"lock"});
    EXPECT_EQ(lock.out, "locked\n");
}

// info --json tells programs what info tells people, for a product
// keyboard and for stock firmware.
TEST_F(KeyboardCliOutOfProcess, InfoAsJson)
{
    start_sim({});
    const auto text = run_cli_captured({"info"});
    const auto json = run_cli_captured({"info", "--json"});
    ASSERT_EQ(json.rc, 0) << json.err.toStdString();
    const Json info = Json::parse(json.out.toStdString());
    // The newlines on both sides make the whole line count, so a protocol 1 would not pass for 12.
    EXPECT_TRUE(text.out.contains(QStringLiteral("\nVIA protocol: %1\n").arg(info["via_protocol"].get<int>())));
    EXPECT_TRUE(text.out.contains(QStringLiteral("\nKelo protocol: %1\n").arg(info["kelo_protocol"].get<int>())));
    ASSERT_TRUE(info["keyboard_id"].is_string());
    EXPECT_TRUE(text.out.contains(
        "\nKelo keyboard ID: " + QString::fromStdString(info["keyboard_id"].get<std::string>()) + "\n"));
    // Four hexadecimal digits padded with zeros: 0x0abc would read 0ABC. toUpper() also runs over
    // the label, which is in capitals already.
    EXPECT_TRUE(text.out.contains(
        QStringLiteral("\nVID: %1\n").arg(info["vendor_id"].get<int>(), 4, 16, QLatin1Char('0')).toUpper()));
    // A count or the reason, as the text gives it.
    for (const auto& [key, label] :
         {std::pair{"tap_dance_entries", "Tap Dance entries"}, std::pair{"combo_entries", "Combo entries"},
          std::pair{"key_override_entries", "Key Override entries"}}) {
        const Json& value = info[key];
        const QString shown =
            value.is_number() ? QString::number(value.get<int>()) : QString::fromStdString(value.get<std::string>());
        EXPECT_TRUE(text.out.contains(QStringLiteral("\n%1: %2\n").arg(QLatin1String(label), shown))) << key;
    }
    EXPECT_EQ(info["stock_via"], Json::array());
    sim_.stop();

    start_sim({"--via-protocol", "12", "--no-extension"});
    const auto stock = run_cli_captured({"info", "--json", "--sideload", definition_});
    ASSERT_EQ(stock.rc, 0) << stock.err.toStdString();
    const Json stock_info = Json::parse(stock.out.toStdString());
    EXPECT_EQ(stock_info["via_protocol"], 12);
    // Stock firmware has no keyboard ID, so the member is there but null. The entry counts turn
    // into the reason as text.
    EXPECT_EQ(stock_info["keyboard_id"], nullptr);
    EXPECT_EQ(stock_info["tap_dance_entries"], "unsupported - sideloaded keyboard");
    EXPECT_EQ(stock_info["stock_via"].at(0), "VIA keyboard (protocol 12)");
}

// Stock firmware of VIA 12 and 13 in its own process, its definition handed
// in: info names the keycode table VIA 13 reports, a key written by name
// lands in the 2022 numbering, and a later VIA version is refused by name.
TEST_F(KeyboardCliOutOfProcess, StockFirmwareOfVia12And13)
{
    for (const char* via : {"12", "13"}) {
        start_sim({"--via-protocol", via, "--no-extension"});

        const auto info = run_cli_captured({"info", "--sideload", definition_});
        ASSERT_EQ(info.rc, 0) << info.err.toStdString();
        EXPECT_TRUE(info.out.contains(QStringLiteral("\nVIA keyboard (protocol %1)\n").arg(via))) << via;
        // One check for both rounds: the line must be there for 13 and absent for 12. QByteArray
        // compares the characters, where two plain pointers would compare addresses.
        EXPECT_EQ(info.out.contains("\nQMK keycodes 0.0.8\n"), QByteArray(via) == "13") << info.out.toStdString();

        // Layer 0, row 0, column 1 held KC_B before, so MO(1) in the dump can only come from this
        // write.
        const auto set = run_cli_captured({"set-key", "--sideload", definition_, "0", "0", "1", "MO(1)"});
        ASSERT_EQ(set.rc, 0) << set.err.toStdString();
        const auto dump = run_cli_captured({"dump", "--sideload", definition_});
        ASSERT_EQ(dump.rc, 0) << dump.err.toStdString();
        const Json state = Json::parse(dump.out.toStdString());
        EXPECT_EQ(state["via_protocol"], QByteArray(via).toInt());
        EXPECT_EQ(state["keymap"][0][0][1], "MO(1)");
        sim_.stop();
    }

    // 14 is the first version past the known range, and a handed-in definition does not get it
    // past the check.
    start_sim({"--via-protocol", "14", "--no-extension"});
    const auto refused = run_cli_captured({"dump", "--sideload", definition_});
    EXPECT_EQ(refused.rc, 1);
    EXPECT_EQ(refused.err, "kelo-cli dump: Unsupported protocol version! The keyboard speaks VIA protocol 14; this "
                           "Kelo knows VIA protocols 9 to 13.\n");
}

TEST_F(KeyboardCliOutOfProcess, AKeyboardThatNeverAnswersIsAClearError)
{
    // Replaces the transport's timing until the test ends, so it has to stand before the first
    // command. The callable ignores its number and returns at once.
    ScopedTransportTiming quick({20, 0, [](int) {}});
    // The keyboard is present and only silent, so the error must speak of communication and not of
    // a missing device.
    start_sim({"--never-answer"});

    const auto dump = run_cli_captured({"dump"});

    EXPECT_EQ(dump.rc, 1);
    EXPECT_EQ(dump.err, "kelo-cli dump: failed to communicate with the device\n");
}

} // namespace
} // namespace kelo
