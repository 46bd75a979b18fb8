/*
 * Tests find_kelo_devices, which turns the HID interfaces a backend enumerates into bootloader,
 * keyboard and dummy entries, going by sideload ids, serial markers and the VIA collection. A
 * table runs sets of descriptors through it and compares kind, title and path in order, while
 * separate tests check the flags on the entries and the log. The fake backend has to be installed
 * before the call, with its failing paths already set, because discovery opens keyboards to test
 * them.
 */
#include "core/devices/discovery.h"

#include "support/fake_hid_backend.h"
#include "support/log_capture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace kelo {
namespace {

using test::FakeHidBackend;
using test::make_desc;
using Json = nlohmann::ordered_json;

const QString KELO = QStringLiteral("kelo:f64c2b3c");
const QString KEBL = QStringLiteral("kebl:d4f8159c");

// The dummy has to be tested first: it is a KeloKeyboard as well, so the second cast would also
// succeed and name it "keyboard".
std::string kind_of(const KeloDevice& device)
{
    if (dynamic_cast<const KeloDummyKeyboard*>(&device)) {
        return "dummy";
    }
    if (dynamic_cast<const KeloKeyboard*>(&device)) {
        return "keyboard";
    }
    if (dynamic_cast<const KeloBootloader*>(&device)) {
        return "bootloader";
    }
    return "?";
}

struct Listed {
    std::string kind;
    QString title;
    QByteArray path;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Listed.
// Without it a failed comparison would print raw bytes instead of titles and paths.
void PrintTo(const Listed& listed, std::ostream* os)
{
    *os << listed.kind << " \"" << listed.title.toStdString() << "\" " << listed.path.toStdString();
}

struct DiscoveryCase {
    // Also becomes the test's name once other characters are replaced by underscores, so two names
    // must still differ after that.
    const char* name;
    std::vector<HidDescriptor> present;
    std::vector<std::string> collection; // VIA identifiers in the collection
    // Three values are told apart: no value and -1 match no device here, while 0 for both ids asks
    // for the dummy keyboard.
    std::optional<int> sideload_vid;
    std::optional<int> sideload_pid;
    // Paths for which opening fails. Keyboards among them are left out of the list, bootloaders
    // are not.
    std::vector<QByteArray> unopenable;
    std::vector<Listed> expected;
};

Json collection_of(const std::vector<std::string>& via_ids)
{
    // An explicit empty object, so that "definitions" is an object and not null when no
    // identifiers are given.
    Json collection = {{"definitions", Json::object()}};
    for (const std::string& id : via_ids) {
        collection["definitions"][id] = {{"name", "board " + id}};
    }
    return collection;
}

std::vector<Listed> listed(const DeviceList& devices)
{
    std::vector<Listed> result;
    for (const auto& device : devices) {
        result.push_back({kind_of(*device), device->title(), device->desc().path});
    }
    return result;
}

// 0x1234 * 65536 + 0x5678
const std::string VIA_1234_5678 = "305419896";

// Each case aims at one rule or at the order between two. A device that fits several rules is
// listed once, with sideload ahead of both the marker and the collection. A bootloader is listed
// without the raw HID test, which is why /b1 appears although it cannot be opened and has another
// usage.
std::vector<DiscoveryCase> discovery_cases()
{
    // Some cases depend on a near miss. Of the composite interfaces only usage page 0xFF60 with
    // usage 0x61 passes, so /c3 with usage 0x62 is dropped. /w has product id 0x5679, identifier
    // 305419897, one past the entry in the collection. The last case has a device with ids 0 and
    // 0, which absent sideload ids must not match.
    return {
        {"product keyboard",
         {make_desc("/k", 0x1234, 0x5678, "x " + KELO)},
         {},
         -1,
         -1,
         {},
         {{"keyboard", "Maker Board", "/k"}}},
        {"sideload ids and marker: listed once, as sideload",
         {make_desc("/k", 0x1234, 0x5678, KELO)},
         {},
         0x1234,
         0x5678,
         {},
         {{"keyboard", "Maker Board [sideload]", "/k"}}},
        {"sideload before the collection",
         {make_desc("/k", 0x1234, 0x5678, "plain")},
         {VIA_1234_5678},
         0x1234,
         0x5678,
         {},
         {{"keyboard", "Maker Board [sideload]", "/k"}}},
        {"sideload without a raw HID interface is not listed",
         {make_desc("/k", 0x1234, 0x5678, "plain", "Maker", "Board", 0x0001, 0x06)},
         {},
         0x1234,
         0x5678,
         {},
         {}},
        {"bootloader without raw HID usage, each interface listed",
         {make_desc("/b1", 0x1209, 0xbeef, KEBL, "", "", 0x0001, 0x00),
          make_desc("/b2", 0x1209, 0xbeef, KEBL, "", "", 0xFF60, 0x61)},
         {},
         -1,
         -1,
         {"/b1"},
         {{"bootloader", "Kelo Bootloader [1209:BEEF]", "/b1"}, {"bootloader", "Kelo Bootloader [1209:BEEF]", "/b2"}}},
        {"composite keyboard yields its raw HID interface only",
         {make_desc("/c0", 0x1234, 0x5678, KELO, "Maker", "Board", 0x0001, 0x06),
          make_desc("/c1", 0x1234, 0x5678, KELO, "Maker", "Board", 0x000C, 0x01),
          make_desc("/c2", 0x1234, 0x5678, KELO, "Maker", "Board", 0xFF60, 0x61),
          make_desc("/c3", 0x1234, 0x5678, KELO, "Maker", "Board", 0xFF60, 0x62)},
         {},
         -1,
         -1,
         {},
         {{"keyboard", "Maker Board", "/c2"}}},
        {"empty manufacturer",
         {make_desc("/k", 1, 2, KELO, "", "Board")},
         {},
         -1,
         -1,
         {},
         {{"keyboard", "Board", "/k"}}},
        {"VIA-only keyboard without the collection", {make_desc("/v", 0x1234, 0x5678, "plain")}, {}, -1, -1, {}, {}},
        {"VIA-only keyboard in the collection",
         {make_desc("/v", 0x1234, 0x5678, "plain"), make_desc("/w", 0x1234, 0x5679, "plain")},
         {VIA_1234_5678},
         -1,
         -1,
         {},
         {{"keyboard", "Maker Board [VIA]", "/v"}}},
        {"raw HID interface that cannot be opened is refused",
         {make_desc("/k", 1, 2, KELO), make_desc("/v", 0x1234, 0x5678, "plain")},
         {VIA_1234_5678},
         -1,
         -1,
         {"/k", "/v"},
         {}},
        {"dummy alone", {}, {}, 0, 0, {}, {{"dummy", "[Dummy Keyboard]", "/dummy/keyboard"}}},
        {"dummy last, enumeration order kept",
         {make_desc("/3", 1, 3, KELO, "C", "Three"), make_desc("/1", 1, 1, KEBL),
          make_desc("/2", 1, 2, KELO, "A", "One"), make_desc("/x", 9, 9, "unrelated")},
         {},
         0,
         0,
         {},
         {{"keyboard", "C Three", "/3"},
          {"bootloader", "Kelo Bootloader [0001:0001]", "/1"},
          {"keyboard", "A One", "/2"},
          {"dummy", "[Dummy Keyboard]", "/dummy/keyboard"}}},
        {"no sideload ids at all", {make_desc("/k", 0, 0, "plain")}, {}, std::nullopt, std::nullopt, {}, {}},
    };
}

class DiscoveryTable : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryTable, ListsWhatTheRulesMatch)
{
    const DiscoveryCase& c = GetParam();
    auto backend = std::make_shared<FakeHidBackend>();
    backend->set_devices(c.present);
    // Failures are set before discovery runs, since it is the raw HID test inside it that tries to
    // open the path.
    for (const QByteArray& path : c.unopenable) {
        backend->fail_open(path);
    }
    test::ScopedHidBackend installed(backend);

    const DeviceList devices = find_kelo_devices(collection_of(c.collection), c.sideload_vid, c.sideload_pid, true);

    // Comparing whole vectors catches missing, extra and reordered entries alike.
    EXPECT_EQ(listed(devices), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, DiscoveryTable, testing::ValuesIn(discovery_cases()),
                         [](const testing::TestParamInfo<DiscoveryCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "dummy alone" becomes "dummy_alone".
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST(Discovery, EntriesCarryTheirKindFlags)
{
    auto backend = std::make_shared<FakeHidBackend>();
    backend->set_devices({make_desc("/s", 0x1234, 0x5678, "plain"), make_desc("/v", 0x0001, 0x0002, "plain"),
                          make_desc("/k", 0x0003, 0x0004, KELO)});
    test::ScopedHidBackend installed(backend);

    // 65538 is 1 * 65536 + 2, the identifier of /v with ids 0x0001 and 0x0002. The sideload ids
    // are those of /s.
    const DeviceList devices = find_kelo_devices(collection_of({"65538"}), 0x1234, 0x5678, true);

    ASSERT_EQ(devices.size(), 3u);
    // The entries follow the enumeration order /s, /v, /k. A wrong kind makes the reference cast
    // throw and so fails the test.
    const auto& sideloaded = dynamic_cast<const KeloKeyboard&>(*devices[0]);
    EXPECT_TRUE(sideloaded.sideload());
    EXPECT_FALSE(sideloaded.via_stack());
    // The VIA identifier is worked out from the ids, so a sideloaded entry has one even though the
    // collection does not list it.
    EXPECT_EQ(sideloaded.via_id(), QString::fromStdString(VIA_1234_5678));
    const auto& via = dynamic_cast<const KeloKeyboard&>(*devices[1]);
    EXPECT_FALSE(via.sideload());
    EXPECT_TRUE(via.via_stack());
    EXPECT_EQ(via.via_id(), QStringLiteral("65538"));
    const auto& product = dynamic_cast<const KeloKeyboard&>(*devices[2]);
    EXPECT_FALSE(product.sideload());
    EXPECT_FALSE(product.via_stack());
    // Discovery never leaves a device open.
    for (const auto& device : devices) {
        EXPECT_EQ(device->dev(), nullptr);
    }
}

class DiscoveryLog : public testing::Test {
protected:
    void SetUp() override
    {
        // One descriptor for each outcome: /s by sideload, /k and /b by marker, /v by the
        // collection, /x by nothing. /m carries the keyboard marker but has a mouse usage, so it
        // matches and is then refused.
        backend_->set_devices({make_desc("/s", 0x1234, 0x5678, "S1"), make_desc("/k", 0x00AB, 0x0001, "sn " + KELO),
                               make_desc("/b", 0x1209, 0xBEEF, KEBL), make_desc("/v", 0x0001, 0x0002, "V1"),
                               make_desc("/x", 0x0005, 0x0006, "nothing"),
                               make_desc("/m", 0x0007, 0x0008, KELO, "M", "Mouse", 0x0001, 0x02)});
    }

    std::shared_ptr<FakeHidBackend> backend_ = std::make_shared<FakeHidBackend>();
};

TEST_F(DiscoveryLog, LogsEveryMatchAtInfoUnlessQuiet)
{
    test::ScopedHidBackend installed(backend_);
    test::LogCapture log;

    // Only the log matters here, so the returned list is dropped. The final false turns logging
    // on.
    find_kelo_devices(collection_of({"65538"}), 0x1234, 0x5678, false);

    const QStringList infos = log.texts(QtInfoMsg);
    // Ids are logged as four uppercase hexadecimal digits, 0x00AB as 00AB. /x matches no rule and
    // has no line, while /m has one because the match is logged before the interface is tested.
    EXPECT_EQ(infos, (QStringList{
                         "Trying VID=1234, PID=5678, serial=S1, path=/s - sideload",
                         "Matching VID=00AB, PID=0001, serial=sn kelo:f64c2b3c, path=/k - kelo serial magic",
                         "Matching VID=1209, PID=BEEF, serial=kebl:d4f8159c, path=/b - kebl serial magic",
                         "Matching VID=0001, PID=0002, serial=V1, path=/v - VIA stack",
                         "Matching VID=0007, PID=0008, serial=kelo:f64c2b3c, path=/m - kelo serial magic",
                     }));
    // The refused mouse interface: its match, then why the raw HID test
    // refused it.
    const QStringList texts = log.texts();
    // Searched in the full log, because the reason for a refusal is not logged at info level and
    // so is absent from infos.
    const qsizetype mouse = texts.indexOf(infos.last());
    // indexOf gives -1 for a missing line. Without this stop, the check below would look at the
    // first line of the log instead.
    ASSERT_GE(mouse, 0);
    ASSERT_GT(texts.size(), mouse + 1);
    EXPECT_EQ(texts[mouse + 1], QStringLiteral("is_rawhid: /m does not match - usage_page=0001 usage=02"));
}

TEST_F(DiscoveryLog, RefusedOpenIsLoggedAfterTheMatch)
{
    backend_->fail_open("/k");
    test::ScopedHidBackend installed(backend_);
    test::LogCapture log;

    // With no sideload ids and an empty collection only the markers can match, so /k is tried for
    // its marker alone.
    const DeviceList devices = find_kelo_devices(collection_of({}), -1, -1, false);

    const QStringList texts = log.texts();
    const qsizetype match =
        texts.indexOf("Matching VID=00AB, PID=0001, serial=sn kelo:f64c2b3c, path=/k - kelo serial magic");
    ASSERT_GE(match, 0);
    ASSERT_GT(texts.size(), match + 1);
    // Only the start is compared, since the error's own text follows it.
    EXPECT_TRUE(texts[match + 1].startsWith("is_rawhid: /k does not match - open_path error "))
        << texts[match + 1].toStdString();
    for (const auto& device : devices) {
        EXPECT_NE(device->desc().path, QByteArray("/k"));
    }
}

TEST_F(DiscoveryLog, QuietLogsNothing)
{
    // Adds a refused open, so that the quiet run also passes through the path that would log a
    // failure.
    backend_->fail_open("/k");
    test::ScopedHidBackend installed(backend_);
    test::LogCapture log;

    const DeviceList devices = find_kelo_devices(collection_of({"65538"}), 0x1234, 0x5678, true);

    // Of the six descriptors /k cannot be opened, /x matches nothing and /m has the wrong usage,
    // which leaves three.
    EXPECT_EQ(devices.size(), 3u); // sideload, bootloader, VIA
    // Called without a level, texts() covers the whole log, so a refusal below info level would
    // show up here too.
    EXPECT_EQ(log.texts(), QStringList());
}

} // namespace
} // namespace kelo
