/*
 * Runs the list subcommand of kelo-cli in process against a fake HID backend and checks its exit
 * code, standard output, error text and log lines. The fixture plugs in four devices, two known by
 * their serial number and two that need a definition file, and a test may replace that set before
 * it runs the command. Each run goes through list(), which hands back code and texts together.
 * Definition files are written to a temporary folder first, since the command takes them by path.
 */
#include "cli/command.h"

#include "support/fake_hid_backend.h"
#include "support/log_capture.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::FakeHidBackend;
using test::make_desc;
using Json = nlohmann::ordered_json;

struct Output {
    int rc;
    QString out;
    QString err;
};

Output list(const QStringList& args)
{
    // The streams below write into the strings of this object, so it is declared before them and
    // outlives them.
    Output o{};
    QTextStream out(&o.out);
    QTextStream err(&o.err);
    o.rc = cli::run_cli(QStringList{"list"} + args, out, err);
    // QTextStream buffers what it is given. Without the two flushes the strings could still lack
    // text when the result is handed back.
    out.flush();
    err.flush();
    return o;
}

class ListCommand : public testing::Test {
protected:
    ListCommand()
    {
        // The first two match by serial prefix, kelo: and kebl:. The "plain" ones stay out of the
        // listing until a definition for their ids is passed in, 1234:5678 through a collection
        // and 0002:0003 through a sideloaded file.
        backend_->set_devices({make_desc("/k", 0x00AB, 0x0001, "kelo:f64c2b3c"),
                               make_desc("/b", 0x1209, 0xBEEF, "kebl:d4f8159c", "", "", 0x0001, 0x00),
                               make_desc("/v", 0x1234, 0x5678, "plain", "Via", "Pad"),
                               make_desc("/s", 0x0002, 0x0003, "plain", "Hand", "Made")});
    }

    QString write_file(const QString& name, const QByteArray& content)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not
        // compile in a function returning a string. The file is closed, and its content written
        // out, when the QFile goes out of scope, before the command opens the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Order matters: installed_ is built from backend_, and members are destroyed in reverse, so
    // the scoped installation ends before the fixture drops its own pointer.
    std::shared_ptr<FakeHidBackend> backend_ = std::make_shared<FakeHidBackend>();
    test::ScopedHidBackend installed_{backend_};
    QTemporaryDir dir_;
};

TEST_F(ListCommand, PrintsOneLinePerDevice)
{
    const Output o = list({});

    EXPECT_EQ(o.rc, 0);
    // /v and /s are missing here because no definition was given for them. Ids print as four
    // upper-case hex digits.
    EXPECT_EQ(o.out, "Maker Board (keyboard 00AB:0001, /k)\n"
                     "Kelo Bootloader [1209:BEEF] (bootloader 1209:BEEF, /b)\n");
    EXPECT_EQ(o.err, "");
}

TEST_F(ListCommand, JsonWithCollectionAndSideload)
{
    // The collection's key is vendor and product id as one decimal number: 0x1234 * 65536 + 0x5678
    // = 305419896, which is the device at /v.
    const QString collection = write_file("via.json", R"({"definitions": {"305419896": {"name": "Pad"}}})");
    const QString sideload = write_file("s.json", R"({"name": "Made", "vendorId": "0x0002", "productId": "0x0003"})");

    const Output o = list({"--json", "--via-definitions", collection, "--sideload", sideload});

    // Stops here on failure, since parsing output that is not JSON would throw and hide the error
    // text.
    ASSERT_EQ(o.rc, 0) << o.err.toStdString();
    // Ids are plain numbers in JSON, so BEEF becomes 48879. Comparing parsed documents ignores
    // white space, but with ordered_json the order of the keys still counts.
    const Json expected = Json::parse(R"([
      {"title": "Maker Board", "kind": "keyboard", "path": "/k", "vendor_id": 171, "product_id": 1,
       "sideload": false, "via_stack": false},
      {"title": "Kelo Bootloader [1209:BEEF]", "kind": "bootloader", "path": "/b", "vendor_id": 4617,
       "product_id": 48879, "sideload": false, "via_stack": false},
      {"title": "Via Pad [VIA]", "kind": "keyboard", "path": "/v", "vendor_id": 4660, "product_id": 22136,
       "sideload": false, "via_stack": true},
      {"title": "Hand Made [sideload]", "kind": "keyboard", "path": "/s", "vendor_id": 2, "product_id": 3,
       "sideload": true, "via_stack": false}
    ])");
    EXPECT_EQ(Json::parse(o.out.toStdString()), expected);
}

TEST_F(ListCommand, DummyComesLast)
{
    // With no devices left, the dummy alone makes the run succeed with exit code 0.
    backend_->set_devices({});
    const Output o = list({"--dummy", write_file("d.json", R"({"name": "Dummy"})")});

    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.out, "[Dummy Keyboard] (dummy, /dummy/keyboard)\n");
}

TEST_F(ListCommand, NothingFound)
{
    backend_->set_devices({});
    const Output o = list({});

    // Nothing to work with fails, for scripts as for the user.
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(o.out, "no devices found\n");
    // An empty JSON list is still printed, so a script can parse the output although the exit code
    // is 1.
    EXPECT_EQ(list({"--json"}).out, "[]\n");
    EXPECT_EQ(list({"--json"}).rc, 1);
}

TEST_F(ListCommand, QuietUnlessVerbose)
{
    {
        // The inner block ends this capture before the second one starts, so the two runs do not
        // share log lines.
        test::LogCapture log;
        list({});
        EXPECT_EQ(log.texts(), QStringList());
    }
    test::LogCapture log;
    list({"--verbose"});
    EXPECT_EQ(log.texts(), (QStringList{
                               "Matching VID=00AB, PID=0001, serial=kelo:f64c2b3c, path=/k - kelo serial magic",
                               "Matching VID=1209, PID=BEEF, serial=kebl:d4f8159c, path=/b - kebl serial magic",
                           }));
}

TEST_F(ListCommand, BadInput)
{
    struct Case {
        QStringList args;
        int rc;
        // Compared as a prefix, because the text after "cannot read" and the file name is not
        // fixed here.
        QString err;
    };
    const QString missing = dir_.filePath("missing.json");
    // The brackets balance, so the text is well-formed JSON and depth is the reason for refusal:
    // 200000 levels against a limit of 64.
    const QByteArray nested = QByteArray(200000, '[') + QByteArray(200000, ']');
    const QString deep = write_file(
        "deep.json", R"({"vendorId": "0xAB", "productId": "0x1", "name": "Deep", "layouts": )" + nested + "}");
    const QString deep_collection = write_file("deep_collection.json", R"({"definitions": )" + nested + "}");
    // Exit code 2 stands for wrong arguments and 1 for a file that cannot be used. The files are
    // written while this table is built, before the first run.
    const std::vector<Case> cases = {
        {{"--bogus"}, 2, "kelo-cli list: unknown option '--bogus'\n"},
        {{"--sideload"}, 2, "kelo-cli list: --sideload needs a file name\n"},
        {{"--sideload", "a", "--dummy", "b"}, 2, "kelo-cli list: --sideload and --dummy cannot be used together\n"},
        {{"--via-definitions", missing}, 1, "kelo-cli list: cannot read " + missing},
        {{"--via-definitions", write_file("bad.json", "[1, 2]")},
         1,
         "kelo-cli list: the VIA definition collection has no \"definitions\" object\n"},
        {{"--sideload", write_file("noid.json", R"({"productId": "1"})")},
         1,
         "kelo-cli list: the definition has no vendorId\n"},
        {{"--dummy", write_file("garbage.json", "{")},
         1,
         "kelo-cli list: the definition is not valid JSON: parse error at line 1, column 2: syntax error while "
         "parsing object key - unexpected end of input; expected string literal\n"},
        // Hostile input is refused before it is built or read whole.
        {{"--sideload", deep}, 1, "kelo-cli list: the definition nests deeper than 64 levels\n"},
        {{"--dummy", deep}, 1, "kelo-cli list: the definition nests deeper than 64 levels\n"},
        {{"--via-definitions", deep_collection},
         1,
         "kelo-cli list: the VIA definition collection nests deeper than 64 levels\n"},
        {{"--sideload", "/dev/zero"},
         1,
         "kelo-cli list: cannot read /dev/zero: it is larger than 16 MiB, the most a VIA definition may hold\n"},
        {{"--dummy", "/dev/zero"},
         1,
         "kelo-cli list: cannot read /dev/zero: it is larger than 16 MiB, the most a keyboard definition may hold\n"},
        {{"--via-definitions", "/dev/zero"},
         1,
         "kelo-cli list: cannot read /dev/zero: it is larger than 64 MiB, the most a VIA definition collection may "
         "hold\n"},
    };
    for (const Case& c : cases) {
        const Output o = list(c.args);
        EXPECT_EQ(o.rc, c.rc) << c.args.join(' ').toStdString();
        EXPECT_TRUE(o.err.startsWith(c.err)) << o.err.toStdString();
        // An error must leave standard output empty, so a script never reads half a listing.
        EXPECT_EQ(o.out, "") << c.args.join(' ').toStdString();
    }
}

} // namespace
} // namespace kelo
