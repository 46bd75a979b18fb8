/*
 * Checks keyboards, bootloaders and the dummy keyboard against a fake HID backend, from the titles
 * they show to opening, sending, receiving, closing and reading the UID. The DeviceOpen fixture
 * installs that backend and replaces the pause between open attempts with a recorder, so ten
 * failed attempts cost no real waiting. A test first tells the backend how a path behaves, then
 * drives a device on that same path and reads back the attempts, writes and closes the backend has
 * counted.
 */
#include "core/devices/device_timing.h"
#include "core/devices/kelo_device.h"
#include "core/util/error.h"

#include "support/fake_hid_backend.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::FakeHidBackend;
using test::make_desc;
using Json = nlohmann::ordered_json;

struct TitleCase {
    QString manufacturer;
    QString product;
    bool sideload;
    bool via_stack;
    QString expected;
};

TEST(KeloKeyboardTitle, ManufacturerProductAndKind)
{
    // Only the outer ends of the joined text are trimmed: "  Maker " and " Board  " joined by a
    // space keep three spaces in the middle. An empty part leaves no stray space, and with both
    // flags set the sideload suffix wins.
    const std::vector<TitleCase> cases = {
        {"Maker", "Board", false, false, "Maker Board"},
        {"", "Board", false, false, "Board"},
        {"Maker", "", false, false, "Maker"},
        {"  Maker ", " Board  ", false, false, "Maker   Board"},
        {"", "", false, false, ""},
        {"Maker", "Board", true, false, "Maker Board [sideload]"},
        {"Maker", "Board", false, true, "Maker Board [VIA]"},
        {"Maker", "Board", true, true, "Maker Board [sideload]"},
        {"", "Board", false, true, "Board [VIA]"},
    };
    for (const TitleCase& c : cases) {
        const KeloKeyboard keyboard(make_desc("/k", 1, 2, "", c.manufacturer, c.product), c.sideload, c.via_stack);
        EXPECT_EQ(keyboard.title(), c.expected) << c.manufacturer.toStdString() << "|" << c.product.toStdString();
    }
}

TEST(KeloBootloaderTitle, UpperCaseFourDigitIds)
{
    // Ids are padded to four digits, so 0x000a shows as 000A.
    EXPECT_EQ(KeloBootloader(make_desc("/b", 0x1209, 0xbeef, "")).title(), "Kelo Bootloader [1209:BEEF]");
    EXPECT_EQ(KeloBootloader(make_desc("/b", 0x0001, 0x000a, "")).title(), "Kelo Bootloader [0001:000A]");
    EXPECT_EQ(KeloBootloader(make_desc("/b", 0xffff, 0x0000, "")).title(), "Kelo Bootloader [FFFF:0000]");
}

TEST(ViaIdentifier, DecimalOfVendorAndProduct)
{
    // The vendor id fills the upper 16 bits: 0x1234 and 0x5678 make 0x12345678, which is
    // 305419896. The last row shows that the number is unsigned, 4294967295 and not -1.
    EXPECT_EQ(via_identifier(0x1234, 0x5678), "305419896");
    EXPECT_EQ(via_identifier(0, 0), "0");
    EXPECT_EQ(via_identifier(0xFFFF, 0xFFFF), "4294967295");
}

class DeviceOpen : public testing::Test {
protected:
    DeviceOpen()
    {
        DeviceTiming timing;
        // The callback writes to pauses_ through this. timing_ is declared after pauses_ and so is
        // destroyed before it.
        timing.pause = [this](int ms) { pauses_.push_back(ms); };
        timing_.emplace(timing);
    }

    std::shared_ptr<FakeHidBackend> backend_ = std::make_shared<FakeHidBackend>();
    test::ScopedHidBackend installed_{backend_};
    std::vector<int> pauses_;
    std::optional<ScopedDeviceTiming> timing_;
};

TEST_F(DeviceOpen, GivesUpAfterTenAttemptsWithAPauseAfterEach)
{
    backend_->fail_open("/k");
    KeloKeyboard keyboard(make_desc("/k", 1, 2, ""), false, false);

    try {
        keyboard.open(std::nullopt);
        FAIL() << "open succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "unable to open the device");
    }
    EXPECT_EQ(backend_->open_attempts("/k"), 10);
    // A pause follows the tenth failure as well, hence ten entries of 1000 ms and not nine.
    EXPECT_EQ(pauses_, std::vector<int>(10, 1000));
    EXPECT_EQ(keyboard.dev(), nullptr);
}

TEST_F(DeviceOpen, FirstSuccessEndsTheAttempts)
{
    // Two failures are followed by a success: three attempts, but only two pauses, since a
    // successful attempt is not followed by one.
    backend_->fail_open("/k", 2);
    KeloBootloader bootloader(make_desc("/k", 1, 2, ""));

    bootloader.open(std::nullopt);

    EXPECT_EQ(backend_->open_attempts("/k"), 3);
    EXPECT_EQ(pauses_, std::vector<int>(2, 1000));
    EXPECT_NE(bootloader.dev(), nullptr);
}

TEST_F(DeviceOpen, SendPutsReportIdZeroInFrontAndRecvReads)
{
    KeloBootloader keyboard(make_desc("/k", 1, 2, ""));
    keyboard.open(std::nullopt);
    backend_->queue_reply("/k", QByteArray("\x01\x02\x03", 3));

    // The result counts the report ID, so two payload bytes give 3.
    EXPECT_EQ(keyboard.send(QByteArray("\xAA\xBB", 2)), 3);
    EXPECT_EQ(keyboard.recv(2, 100), QByteArray("\x01\x02", 2));
    EXPECT_EQ(backend_->writes("/k"), QList<QByteArray>{QByteArray("\x00\xAA\xBB", 3)});

    keyboard.close();
    EXPECT_EQ(keyboard.dev(), nullptr);
    EXPECT_EQ(backend_->closes("/k"), 1);
    // With the handle gone, send has to report an Error instead of using the null dev().
    EXPECT_THROW(keyboard.send(QByteArray(1, '\0')), Error);
}

TEST_F(DeviceOpen, KeyboardKeepsTheDefinitionItWasOpenedWith)
{
    KeloKeyboard keyboard(make_desc("/k", 1, 2, ""), true, false);
    const Json definition = Json::parse(test::read_data("definition/small.json").toStdString());
    sim::SimOptions options;
    options.definition = test::read_data("definition/small.json");
    // Both opens below talk to this simulated keyboard, which is built from the same definition
    // file as the override.
    backend_->serve("/k", std::make_shared<sim::SimKeyboard>(options));

    keyboard.open(definition);
    ASSERT_TRUE(keyboard.override_json().has_value());
    EXPECT_EQ(*keyboard.override_json(), definition);

    // Reopening closes the old handle first.
    keyboard.open(std::nullopt);
    // An open without a definition drops the override of the earlier open. The single close
    // counted below belongs to the first handle; the second is still open here.
    EXPECT_FALSE(keyboard.override_json().has_value());
    EXPECT_EQ(backend_->successful_opens("/k"), 2);
    EXPECT_EQ(backend_->closes("/k"), 1);
}

TEST_F(DeviceOpen, DummyKeyboardNeverTouchesADevice)
{
    KeloDummyKeyboard dummy;
    const Json definition = Json::parse(test::read_data("definition/small.json").toStdString());

    // Open only stores the definition, and the checks below find it still there after close.
    dummy.open(definition);
    dummy.close();

    EXPECT_EQ(dummy.title(), "[Dummy Keyboard]");
    EXPECT_EQ(dummy.desc().path, QByteArray("/dummy/keyboard"));
    EXPECT_TRUE(dummy.sideload());
    EXPECT_FALSE(dummy.via_stack());
    EXPECT_TRUE(dummy.via_id().isEmpty());
    ASSERT_TRUE(dummy.override_json().has_value());
    EXPECT_EQ(*dummy.override_json(), definition);
    EXPECT_EQ(backend_->open_attempts("/dummy/keyboard"), 0);
    // Both directions fail with the same text, which names usb_send even when recv was called.
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { dummy.send(QByteArray(32, '\0')); }, [&] { dummy.recv(32, 0); }}) {
        try {
            call();
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "usb_send - should not be called!");
        }
    }
}

TEST_F(DeviceOpen, UidIsEmptyWhenTheDeviceCannotBeOpened)
{
    backend_->fail_open("/k");
    backend_->fail_open("/b");

    // get_uid opens the device itself. When all ten attempts fail it returns an empty array and
    // lets no exception out, so callers must test for emptiness.
    EXPECT_EQ(KeloKeyboard(make_desc("/k", 1, 2, ""), false, false).get_uid(), QByteArray());
    EXPECT_EQ(KeloBootloader(make_desc("/b", 1, 2, "")).get_uid(), QByteArray());
    EXPECT_EQ(backend_->open_attempts("/k"), 10);
    EXPECT_EQ(backend_->open_attempts("/b"), 10);
}

TEST_F(DeviceOpen, UidIsEmptyWithoutAReplyAndTheHandleIsClosed)
{
    // Starting from the current timing keeps the fixture's recording pause; only the read timeout
    // is shortened, as no reply is queued and the test would otherwise wait it out.
    DeviceTiming timing = device_timing();
    timing.uid_read_timeout_ms = 1;
    ScopedDeviceTiming short_reads(timing);

    EXPECT_EQ(KeloKeyboard(make_desc("/k", 1, 2, ""), false, false).get_uid(), QByteArray());
    // The temporary keyboard is gone by the end of the statement above, so this count shows that
    // no handle outlives the call and its object.
    EXPECT_EQ(backend_->closes("/k"), 1);
    EXPECT_EQ(KeloBootloader(make_desc("/b", 1, 2, "")).get_uid(), QByteArray());
    EXPECT_EQ(backend_->closes("/b"), 1);
}

} // namespace
} // namespace kelo
