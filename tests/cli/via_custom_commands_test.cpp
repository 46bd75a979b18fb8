// kelo-cli on a keyboard with menus of its own: dump shows the values as
// via_custom, and a layout file's via_custom is restored onto the keyboard,
// against the in-process simulator serving the definition's menus.

#include "core/hid/hid_backend.h"
#include "sim/sim_backend.h"
#include "support/cli_capture.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::run_cli_captured;
using Json = nlohmann::ordered_json;

// Relative to the test data folder: read_data() takes it for the content, data_path() for the path
// handed to --sideload.
const QString EC60 = QStringLiteral("corpus/definitions-v3/cipulot__ec_60x__ec_60x_matrix.json");

// Each test gets a freshly plugged simulated keyboard that serves the definition, while the
// commands get the same definition through --sideload. Tests seed and inspect the keyboard's
// values through store(), and the commands reach them through the installed backend.
class ViaCustomCommands : public testing::Test {
protected:
    ViaCustomCommands()
    {
        previous_data_home_ = qgetenv("XDG_DATA_HOME");
        // Redirected before a command runs, so that what the commands keep below the data folder
        // lands in the temporary one.
        qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
        set_hid_backend(backend_);
        sim::SimOptions options;
        options.definition = test::read_data(EC60);
        options.via_protocol = 12;
        options.extension = false;
        options.serial_number = QStringLiteral("0001");
        options.layers = 1;
        // The definition's ids, by which --sideload finds the keyboard.
        options.vendor_id = 0x6369;
        options.product_id = 0x6C01;
        sim_ = backend_->plug(options);
    }
    ~ViaCustomCommands() override
    {
        // Uninstalled first, so the global backend no longer refers to this fixture's simulator
        // when the next test starts.
        set_hid_backend(nullptr);
        qputenv("XDG_DATA_HOME", previous_data_home_);
    }

    QString write(const QString& name, const QByteArray& content)
    {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    QString sideload() const { return test::data_path(EC60); }
    // A reference into the live simulator state: values set here are what the next command reads,
    // and writes and saves made by a command show up here.
    sim::SimCustomValues& store() { return sim_->state().custom; }

    QTemporaryDir dir_;
    QByteArray previous_data_home_;
    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
    std::shared_ptr<sim::SimKeyboard> sim_;
};

TEST_F(ViaCustomCommands, DumpShowsTheMenusValuesByName)
{
    // Values are stored as bytes with the high byte first: 02 58 is 2 * 256 + 88 = 600.
    store().values[QByteArray::fromHex("000e")] = QByteArray::fromHex("0258"); // actuation threshold 600
    store().values[QByteArray::fromHex("000d")] = QByteArray::fromHex("01");   // rapid trigger
    const auto result = run_cli_captured({"dump", "--sideload", sideload()});
    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    const Json custom = Json::parse(result.out.toStdString())["via_custom"];
    EXPECT_EQ(custom["id_apc_actuation_threshold"], 600);
    EXPECT_EQ(custom["id_actuation_mode"], 1);
    // Never seeded, so this shows the value the simulator starts with. It comes out as a boolean,
    // whereas the mode above is a number.
    EXPECT_EQ(custom["id_ind1_enabled"], false);
    EXPECT_EQ(custom.size(), 215u) << custom.dump(); // every named value once, no buttons or labels
}

TEST_F(ViaCustomCommands, RestoreWritesTheFilesValuesAndSavesOnce)
{
    // Starting from a real backup means the file matches the keyboard in every value except the
    // two edited below, which makes the counts further down exact.
    const auto backup = run_cli_captured({"backup", "--sideload", sideload(), dir_.filePath("a.klt")});
    ASSERT_EQ(backup.rc, 0) << backup.err.toStdString();
    QFile saved(dir_.filePath("a.klt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    Json file = Json::parse(saved.readAll().toStdString());
    ASSERT_TRUE(file.contains("via_custom"));
    file["via_custom"]["id_apc_actuation_threshold"] = 800;
    file["via_custom"]["id_ind2_enabled"] = true;
    const QString changed = write("b.klt", QByteArray::fromStdString(file.dump()));

    // What the restore will change is shown first, by name and label.
    const auto diff = run_cli_captured({"diff", "--sideload", sideload(), changed});
    // Like the usual diff tool, exit code 1 means that differences were found, not that the
    // command failed.
    EXPECT_EQ(diff.rc, 1) << diff.err.toStdString();
    EXPECT_TRUE(diff.out.contains("Keyboard-specific values: 2 values change\n")) << diff.out.toStdString();
    EXPECT_TRUE(diff.out.contains("  id_apc_actuation_threshold (")) << diff.out.toStdString();
    // The new value is shown as raw bytes: 800 is 0x0320, hence 03 20.
    EXPECT_TRUE(diff.out.contains(" -> 03 20\n")) << diff.out.toStdString();
    // Comparing must not touch the keyboard, so no write may have been recorded yet.
    EXPECT_TRUE(store().writes.empty());

    const auto restore = run_cli_captured({"restore", "--sideload", sideload(), "--yes", changed});
    ASSERT_EQ(restore.rc, 0) << restore.err.toStdString();
    // A second diff reads the keyboard again, so it shows that the values arrived and not just
    // that restore reported success.
    const auto after = run_cli_captured({"diff", "--sideload", sideload(), changed});
    EXPECT_TRUE(after.out.contains("Keyboard-specific values: no change\n")) << after.out.toStdString();
    EXPECT_EQ(store().values[QByteArray::fromHex("000e")], QByteArray::fromHex("0320"));
    EXPECT_EQ(store().values[QByteArray::fromHex("0005")], QByteArray::fromHex("01"));
    // The file holds all the values, yet just the two that differ are written. The save is
    // recorded once for both writes, under key 0, rather than once per value.
    EXPECT_EQ(store().writes.size(), 2u);
    EXPECT_EQ(store().saves, (std::map<int, int>{{0, 1}}));
}

} // namespace
} // namespace kelo
