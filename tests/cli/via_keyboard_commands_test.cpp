// kelo-cli's keyboard commands on a keyboard of stock firmware, found through
// a VIA definition collection, a hand-loaded definition, or the collection
// the window cached.

#include "core/devices/kelo_device.h"
#include "core/hid/transport.h"
#include "sim/sim_backend.h"
#include "support/cli_capture.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::run_cli_captured;
using Json = nlohmann::ordered_json;

// Used both for the simulated keyboard and for the key in collection(). If the two differed, the
// collection would no longer match the keyboard.
constexpr uint16_t VENDOR = 0xFEED;
constexpr uint16_t PRODUCT = 0x0002;

// Plugs in one simulated VIA keyboard with a single row of three keys and two layers. Its
// definition reaches the commands through files that the tests write, so each test decides which
// source, if any, knows the keyboard.
class ViaKeyboardCommands : public testing::Test {
protected:
    ViaKeyboardCommands()
    {
        set_hid_backend(backend_);
        // The window's cache folder lies below XDG_CACHE_HOME; it starts empty.
        saved_cache_home_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", dir_.filePath("cache").toUtf8());

        sim::SimOptions options;
        options.path = "/sim/via";
        // Member initialisers run before this body, so definition_ is ready here. The tests write
        // the same object to their files, which keeps file and keyboard in step.
        options.definition = QByteArray::fromStdString(definition_.dump());
        options.vendor_id = VENDOR;
        options.product_id = PRODUCT;
        options.serial_number = QStringLiteral("0001");
        options.extension = false;
        options.via_protocol = 12;
        options.layers = 2;
        sim_ = backend_->plug(options);
    }
    ~ViaKeyboardCommands() override
    {
        set_hid_backend(nullptr);
        // qgetenv() gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Testing for null puts back either state exactly.
        if (saved_cache_home_.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", saved_cache_home_);
    }

    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = dir_.filePath(name);
        // Names may contain folders, such as cache/Kelo/via_keyboards.json, and QFile does not
        // create missing ones.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QByteArray collection() const
    {
        Json definitions = Json::object();
        // The collection maps an identifier made from both ids to a full definition, and the
        // lookup depends on this key.
        definitions[via_identifier(VENDOR, PRODUCT).toStdString()] = definition_;
        return QByteArray::fromStdString(Json{{"generated", "today"}, {"definitions", definitions}}.dump());
    }

    // The keymap a dump shows, or the error it printed.
    std::string dumped_keymap(const QStringList& args)
    {
        // Returning either the keymap or the error text lets a test check success and failure with
        // one comparison. The keymap is layer 0, written as compact JSON.
        const auto result = run_cli_captured(QStringList{"dump"} + args);
        if (result.rc != 0)
            return result.err.toStdString();
        return Json::parse(result.out.toStdString())["keymap"][0].dump();
    }

    QTemporaryDir dir_;
    QByteArray saved_cache_home_;
    Json definition_ = test::grid_definition(1, 3, test::all_positions(1, 3));
    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
    std::shared_ptr<sim::SimKeyboard> sim_;
};

// Layer 0 as a list of rows: one row with three keys. The missing spaces matter, since it is
// compared as text with what dump() returns.
constexpr const char* KEYMAP = R"([["KC_A","KC_B","KC_C"]])";

TEST_F(ViaKeyboardCommands, WithoutADefinitionNoKeyboardIsFound)
{
    // The keyboard is plugged in all the same. Without a definition for it the command reports
    // that none was found.
    EXPECT_EQ(dumped_keymap({}), "kelo-cli dump: no keyboard found\n");
}

TEST_F(ViaKeyboardCommands, ACollectionFileReachesTheKeyboard)
{
    EXPECT_EQ(dumped_keymap({"--via-definitions", write("collection.json", collection())}), KEYMAP);
}

TEST_F(ViaKeyboardCommands, AHandLoadedDefinitionReachesTheKeyboard)
{
    const QString file = write("board.json", QByteArray::fromStdString(definition_.dump()));
    EXPECT_EQ(dumped_keymap({"--sideload", file}), KEYMAP);
}

TEST_F(ViaKeyboardCommands, TheWindowsCachedCollectionIsUsedByDefault)
{
    // This is the place below XDG_CACHE_HOME where the commands look when no option names a
    // collection.
    write("cache/Kelo/via_keyboards.json", collection());
    EXPECT_EQ(dumped_keymap({}), KEYMAP);

    // Every keyboard command takes the same way: a key written and read back.
    const auto set = run_cli_captured({"set-key", "1", "0", "2", "MO(1)"});
    ASSERT_EQ(set.rc, 0) << set.err.toStdString();
    // The arguments are layer 1, row 0, column 2. With three keys per layer that is entry 1 * 3 +
    // 0 * 3 + 2 = 5, and 0x5221 is the keycode of MO(1).
    EXPECT_EQ(sim_->state().keymap[5], 0x5221);
    const auto info = run_cli_captured({"info"});
    ASSERT_EQ(info.rc, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("\nVIA keyboard (protocol 12)\n")) << info.out.toStdString();
}

TEST_F(ViaKeyboardCommands, ABrokenCacheIsPassedOverAndAnOptionReplacesIt)
{
    write("cache/Kelo/via_keyboards.json", "{ not json");
    // Gives the same message as having no cache at all: a damaged cache is no reason to stop with
    // a parse error, unlike a damaged file named on the command line.
    EXPECT_EQ(dumped_keymap({}), "kelo-cli dump: no keyboard found\n");

    // A collection given on the command line replaces the cached one.
    write("cache/Kelo/via_keyboards.json", R"({"definitions": {}})");
    // The cache is valid but empty here, so the keymap can come from nowhere but the file given by
    // the option.
    EXPECT_EQ(dumped_keymap({"--via-definitions", write("collection.json", collection())}), KEYMAP);
}

TEST_F(ViaKeyboardCommands, FilesThatAreNoDefinitionsAreNamedInTheError)
{
    const QString text = write("notes.txt", "hello");
    const QString list = write("list.json", "[1, 2]");
    const QString no_ids = write("no_ids.json", R"({"name": "x"})");
    // A copy with one required part removed, so the file is valid JSON with usable ids and fails
    // on the missing matrix.
    Json broken = definition_;
    broken.erase("matrix");
    const QString no_matrix = write("no_matrix.json", QByteArray::fromStdString(broken.dump()));
    Json broken_collection = Json::parse(collection().toStdString());
    // The collection has a single entry, so the first one is the definition of the plugged
    // keyboard. Its error is reported instead of the entry being passed over.
    broken_collection["definitions"].begin().value().erase("layouts");
    const QString bad_collection = write("bad_collection.json", QByteArray::fromStdString(broken_collection.dump()));

    const struct {
        QStringList args;
        QString error_start;
        // Rows leave this out when the file is at fault, and the one row with wrong arguments sets
        // 2.
        int rc = 1;
    } cases[] = {
        {{"--via-definitions", text}, "kelo-cli dump: --via-definitions " + text + ": "},
        {{"--via-definitions", list},
         "kelo-cli dump: --via-definitions " + list + ": the VIA definition collection has no \"definitions\" object"},
        {{"--via-definitions", dir_.filePath("missing.json")},
         "kelo-cli dump: --via-definitions " + dir_.filePath("missing.json") + ": cannot read "},
        {{"--via-definitions", bad_collection},
         "kelo-cli dump: --via-definitions " + bad_collection + ": malformed kelo.json: missing \"layouts\""},
        {{"--sideload", text}, "kelo-cli dump: --sideload " + text + ": "},
        {{"--sideload", no_ids}, "kelo-cli dump: --sideload " + no_ids + ": the definition has no vendorId"},
        {{"--sideload", no_matrix},
         "kelo-cli dump: --sideload " + no_matrix + ": malformed kelo.json: missing \"matrix\""},
        // Wrong arguments, not a file that is wrong.
        {{"--sideload"}, "kelo-cli dump: --sideload needs a file name", 2},
    };
    for (const auto& c : cases) {
        const auto result = run_cli_captured(QStringList{"dump"} + c.args);
        EXPECT_EQ(result.rc, c.rc) << c.args.join(' ').toStdString();
        // Just the start is compared: option, file name and, where given, the reason. For text
        // that is not JSON the reason is left open.
        EXPECT_TRUE(result.err.startsWith(c.error_start)) << result.err.toStdString();
    }
}

} // namespace
} // namespace kelo
