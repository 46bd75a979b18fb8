#include "cli/console_input.h"
#include "core/hid/transport.h"
#include "sim/sim_backend.h"
#include "support/cli_capture.h"
#include "support/test_data.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::run_cli_captured;
using Json = nlohmann::ordered_json;

Json read_json(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Json::parse(file.readAll().toStdString());
}

// kelo-cli export --qmk-json and import --qmk-json against keyboards of the in-process simulator; automatic
// backups go below a temporary data folder.
class QmkKeymapCommands : public testing::Test {
protected:
    QmkKeymapCommands()
    {
        previous_data_home_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data_home_.path().toUtf8());
        set_hid_backend(backend_);
    }
    ~QmkKeymapCommands() override
    {
        set_hid_backend(nullptr);
        qputenv("XDG_DATA_HOME", previous_data_home_);
    }

    std::shared_ptr<sim::SimKeyboard> plug(const QByteArray& definition, int layers, uint32_t kelo_protocol = 6,
                                           uint32_t layout_options = 0)
    {
        sim::SimOptions options;
        options.path = "/sim/qmk";
        options.definition = definition;
        options.layers = layers;
        options.kelo_protocol = kelo_protocol;
        options.layout_options = layout_options;
        options.keyboard_id = 7;
        options.unlocked = true;
        return backend_->plug(options);
    }

    std::shared_ptr<sim::SimKeyboard> plug_grid()
    {
        return plug(QByteArray::fromStdString(test::grid_definition(2, 3, test::all_positions(2, 3), true, 1).dump()),
                    2);
    }

    int backups() const
    {
        int found = 0;
        QDirIterator it(data_home_.path(), {"*.klt"}, QDir::Files, QDirIterator::Subdirectories);
        for (; it.hasNext(); it.next())
            ++found;
        return found;
    }

    QString file(const QString& name) const { return files_.filePath(name); }

    QTemporaryDir data_home_;
    QTemporaryDir files_;
    QByteArray previous_data_home_;
    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
};

struct RoundTrip {
    const char* definition;
    uint32_t kelo_protocol;
    uint32_t layout_options;
    size_t keys_per_layer; // counted by hand from the definition's default variants
    size_t encoders;
};

// Real definitions: the keymap (the simulator's default keymap holds layer keys, mod-taps, lighting and mouse keys
// on the layers above 0) and the encoders go out as QMK's file and come back onto a cleared keyboard unchanged,
// under both keycode generations; a keyboard with layout options exports the keys of its chosen variants.
TEST_F(QmkKeymapCommands, RealDefinitionsRoundTripThroughQmkKeymapJson)
{
    const RoundTrip cases[] = {
        {"keychron__q1__iso_stm32l432_encoder", 6, 0, 83, 1},
        {"keychron__q1__iso_stm32l432_encoder", 5, 0, 83, 1},
        {"adafruit__macropad__macropad", 6, 0, 13, 1},
        {"xelus__valor_frl_tkl__valor_frl_tkl", 6, 0, 0, 0},
        {"xelus__valor_frl_tkl__valor_frl_tkl", 5, 3, 0, 0},
        {"4pplet__aekiso60_rev_a", 6, 0, 0, 0},
        {"4pplet__aekiso60_rev_a", 6, 0x5, 0, 0},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.definition) + " generation " + std::to_string(c.kelo_protocol) + " options " +
                     std::to_string(c.layout_options));
        const auto sim = plug(test::read_data(QStringLiteral("corpus/definitions/%1.json").arg(c.definition)), 4,
                              c.kelo_protocol, c.layout_options);
        const std::vector<uint16_t> keymap = sim->state().keymap;
        const auto encoders = sim->state().encoders;

        const auto exported = run_cli_captured({"export", "--qmk-json", file("a.json")});
        ASSERT_EQ(exported.rc, 0) << exported.err.toStdString();
        EXPECT_TRUE(exported.out.endsWith(" as a QMK keymap to " + file("a.json") + "\n"))
            << exported.out.toStdString();
        EXPECT_FALSE(exported.out.contains("no QMK form")) << exported.out.toStdString();
        const Json document = read_json(file("a.json"));
        EXPECT_EQ(document["layout"], "LAYOUT");
        ASSERT_EQ(document["layers"].size(), 4u);
        const size_t per_layer = document["layers"][0].size();
        if (c.keys_per_layer > 0) {
            EXPECT_EQ(per_layer, c.keys_per_layer);
        }
        EXPECT_EQ(document.contains("encoders"), c.encoders > 0);
        if (c.encoders > 0) {
            EXPECT_EQ(document["encoders"][3].size(), c.encoders);
        }
        // QMK's current names, not the older ones Kelo's own tables spell.
        const std::string layer1 = document["layers"][1].dump();
        for (const char* name : {"\"QK_GRAVE_ESCAPE\"", "\"QK_MOUSE_CURSOR_UP\"", "\"MO(1)\"", "\"LCTL_T(KC_A)\""})
            EXPECT_NE(layer1.find(name), std::string::npos) << name << " in " << layer1;
        EXPECT_EQ(layer1.find("KC_GESC"), std::string::npos) << layer1;

        std::fill(sim->state().keymap.begin(), sim->state().keymap.end(), 0);
        for (auto& pair : sim->state().encoders)
            pair = {0, 0};
        const auto imported = run_cli_captured({"import", "--qmk-json", "--yes", file("a.json")});
        ASSERT_EQ(imported.rc, 0) << imported.out.toStdString() << imported.err.toStdString();
        EXPECT_TRUE(imported.out.contains("Keymap: ")) << imported.out.toStdString();

        // Every key the file holds is back where it was; keys of the variants not chosen are not in the file.
        size_t restored = 0;
        for (size_t i = 0; i < keymap.size(); ++i) {
            if (sim->state().keymap[i] == 0)
                continue;
            ++restored;
            EXPECT_EQ(sim->state().keymap[i], keymap[i]) << "keymap entry " << i;
        }
        EXPECT_EQ(restored, 4 * per_layer);
        EXPECT_EQ(sim->state().encoders, encoders);

        const auto again = run_cli_captured({"export", "--qmk-json", file("b.json")});
        ASSERT_EQ(again.rc, 0);
        EXPECT_EQ(read_json(file("b.json")), document);
        backend_->unplug("/sim/qmk");
    }
}

// A layout option that changes which keys are in the layout changes the key count of the file.
TEST_F(QmkKeymapCommands, TheChosenLayoutOptionsDecideTheKeys)
{
    const QByteArray definition = test::read_data("corpus/definitions/xelus__valor_frl_tkl__valor_frl_tkl.json");
    size_t counts[2] = {};
    for (const uint32_t options : {0u, 3u}) {
        plug(definition, 1, 6, options);
        ASSERT_EQ(run_cli_captured({"export", "--qmk-json", file("a.json")}).rc, 0);
        counts[options == 0 ? 0 : 1] = read_json(file("a.json"))["layers"][0].size();
        backend_->unplug("/sim/qmk");
    }
    // Split backspace and split right shift each add one key.
    EXPECT_EQ(counts[1], counts[0] + 2);
}

// A file written by hand from QMK's documented format, with QMK's current names (some of which Kelo spells
// otherwise), a layer-tap with a space, encoders, and a name nobody knows.
TEST_F(QmkKeymapCommands, AHandWrittenQmkKeymapImportsAsExpected)
{
    const auto sim = plug_grid();
    const auto result =
        run_cli_captured({"import", "--qmk-json", "--yes", test::data_path("qmk/grid_two_layers.json")});

    EXPECT_EQ(result.rc, 3) << result.out.toStdString() << result.err.toStdString();
    EXPECT_TRUE(result.out.contains("layer 1, key 2 (row 0, col 2): \"KC_NOT_A_KEY\" is not a keycode Kelo knows; "
                                    "written as KC_NO"))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.contains("Keymap: ")) << result.out.toStdString();
    EXPECT_FALSE(result.out.contains("different keyboard")) << result.out.toStdString();
    EXPECT_EQ(backups(), 1);
    const std::vector<uint16_t> expected = {0x0029, 0x00E0, 0x7C00, 0x412C, 0x2129, 0x5221,
                                            0x0001, 0x7700, 0x0000, 0x021E, 0x0000, 0x5260};
    EXPECT_EQ(sim->state().keymap, expected);
    const std::vector<std::array<uint16_t, 2>> encoders = {{0x00A9, 0x00AA}, {0x00D9, 0x00DA}};
    EXPECT_EQ(sim->state().encoders, encoders);
}

// A file of another keyboard asks first: no writes and no backup without a yes; with one, only the layer the file
// has is written and the other layers stay.
TEST_F(QmkKeymapCommands, AKeymapOfAnotherKeyboardAsksAndKeepsWhatItDoesNotHave)
{
    const auto sim = plug_grid();
    const std::vector<uint16_t> before = sim->state().keymap;
    const QString path = test::data_path("qmk/other_keyboard_one_layer.json");
    {
        cli::ScopedConsoleInput answer(QStringLiteral("n\n"));
        const auto refused = run_cli_captured({"import", "--qmk-json", path});
        EXPECT_EQ(refused.rc, 1);
        EXPECT_TRUE(refused.out.contains("The QMK keymap is for \"handwired/other\", this keyboard is \"Grid\"."))
            << refused.out.toStdString();
        EXPECT_TRUE(refused.out.contains("nothing was written")) << refused.out.toStdString();
    }
    EXPECT_EQ(sim->state().keymap, before);
    EXPECT_EQ(backups(), 0);

    cli::ScopedConsoleInput answer(QStringLiteral("y\n"));
    const auto result = run_cli_captured({"import", "--qmk-json", path});
    EXPECT_EQ(result.rc, 0) << result.out.toStdString();
    std::vector<uint16_t> expected = before;
    const uint16_t layer0[] = {0x14, 0x1A, 0x08, 0x04, 0x16, 0x07}; // Q W E A S D
    std::copy(std::begin(layer0), std::end(layer0), expected.begin());
    EXPECT_EQ(sim->state().keymap, expected);
}

// What is refused before anything is written: not a QMK keymap, a layer of the wrong length, wrong arguments.
TEST_F(QmkKeymapCommands, FilesThatDoNotFitAreRefusedBeforeAnyWrite)
{
    const auto sim = plug_grid();
    const std::vector<uint16_t> before = sim->state().keymap;
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"keyboard": "Grid"})", "the file is not a QMK keymap: it has no \"layers\" list"},
        {R"({"keyboard": "Grid", "layers": [["KC_A", 4]]})", "layer 0 is not a list of keycode names"},
        {R"({"keyboard": "Grid", "layers": [["KC_A", "KC_B"]]})",
         "layer 0 of the QMK keymap has 2 keys; the layout of this keyboard has 6"},
        {R"({"keyboard": "Grid", "layers": [["KC_A","KC_A","KC_A","KC_A","KC_A","KC_A"]], "encoders": [[3]]})",
         "encoder 0 of layer 0 is not an object"},
        {R"([1, 2])", "it does not hold a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QFile out(file("bad.json"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.text);
        out.close();
        const auto result = run_cli_captured({"import", "--qmk-json", "--yes", file("bad.json")});
        EXPECT_EQ(result.rc, 1);
        EXPECT_TRUE(result.err.contains(QLatin1String(c.message))) << result.err.toStdString();
    }
    EXPECT_EQ(sim->state().keymap, before);
    EXPECT_EQ(backups(), 0);
    EXPECT_EQ(run_cli_captured({"import", file("bad.json")}).rc, 2);
    EXPECT_EQ(run_cli_captured({"export", file("bad.json")}).rc, 2);
}

// A keycode QMK has no name for is listed and goes out as KC_NO.
TEST_F(QmkKeymapCommands, AKeycodeWithoutAQmkFormIsListed)
{
    const auto sim = plug_grid();
    sim->state().keymap[4] = 0x5F80; // a number of no QMK keycode
    sim->state().keymap[5] = 0x5262; // TG(2) on a keyboard of two layers: Kelo has no name for it, QMK has
    const auto result = run_cli_captured({"export", "--qmk-json", file("a.json")});
    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.startsWith("layer 0, key 4 (row 1, col 1): 0x5f80 has no QMK form; written as KC_NO\n"))
        << result.out.toStdString();
    EXPECT_EQ(read_json(file("a.json"))["layers"][0][4], "KC_NO");
    EXPECT_EQ(read_json(file("a.json"))["layers"][0][5], "TG(2)");
}

} // namespace
} // namespace kelo
