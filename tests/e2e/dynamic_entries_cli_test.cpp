/*
 * Runs the dump command against a simulated keyboard in another process and compares the tap
 * dances, combos and key overrides in its JSON output. The two sides meet in a temporary folder:
 * the simulator serves the device there and a virtual backend reads it.
 */
#include "core/hid/transport.h"
#include "core/hid/virtual_backend.h"
#include "support/cli_capture.h"
#include "support/sim_process.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using Json = nlohmann::ordered_json;

// kelo-cli dump against kelo-sim in its own process: the dynamic tables
// travel through the virtual HID folder and come out in their layout-file
// form.
TEST(DynamicEntriesCli, DumpShowsTheTablesOfAKeyboardInAnotherProcess)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath("devices")));
    test::SimProcess sim;
    ASSERT_TRUE(sim.start(root.filePath("devices/kb"), {"--definition", test::data_path("definition/small.json"),
                                                        "--tap-dance", "2", "--combos", "1", "--key-overrides", "3"}))
        << sim.error().toStdString();
    set_hid_backend(std::make_shared<VirtualBackend>(root.filePath("devices")));

    const auto dump = test::run_cli_captured({"dump"});
    // Reset before the first check on the output, because a failing ASSERT leaves the test at once
    // and would keep the backend installed.
    set_hid_backend(nullptr);

    ASSERT_EQ(dump.rc, 0) << dump.err.toStdString();
    const Json state = Json::parse(dump.out.toStdString());
    EXPECT_EQ(state["tap_dance"], Json::parse(R"([["KC_A", "KC_1", "KC_NO", "KC_NO", 200],
                                                  ["KC_B", "KC_2", "KC_NO", "KC_NO", 200]])"));
    EXPECT_EQ(state["combo"], Json::parse(R"([["KC_A", "KC_B", "KC_NO", "KC_NO", "KC_ESCAPE"]])"));
    ASSERT_EQ(state["key_override"].size(), 3u);
    // The simulator's entries shift by one key per index, so entry 2 goes from KC_C to KC_D.
    // Layers 65535 is 0xFFFF, all 16 layer bits.
    EXPECT_EQ(state["key_override"][2], Json::parse(R"({"trigger": "KC_C", "replacement": "KC_D", "layers": 65535,
        "trigger_mods": 2, "negative_mod_mask": 0, "suppressed_mods": 0, "options": 128})"));
}

} // namespace
} // namespace kelo
