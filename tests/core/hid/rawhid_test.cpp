/*
 * Checks is_rawhid, which decides whether a HID interface is the one to talk to. It compares usage
 * page and usage, then tries to open the path, and logs a warning for a refusal unless asked to be
 * quiet. The simulated backend is installed as the global one for the length of a test, so that
 * this open reaches it.
 */
#include "core/hid/transport.h"
#include "sim/sim_backend.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

using sim::SimBackend;
using sim::SimOptions;

class RawHidTest : public testing::Test {
protected:
    void SetUp() override { set_hid_backend(backend); }
    void TearDown() override { set_hid_backend(nullptr); }

    // Plugs in a keyboard under the fixed path that the expected warnings quote. With open_error
    // set, the descriptor is still returned but opening the path fails with that text.
    HidDescriptor plug(uint16_t usage_page, uint16_t usage, std::optional<QString> open_error = {})
    {
        SimOptions options;
        options.path = "/sim/kb";
        options.usage_page = usage_page;
        options.usage = usage;
        options.faults.open_error = open_error;
        return backend->plug(options)->descriptor();
    }

    // Shared with the global backend slot, so the tests can go on plugging in keyboards and
    // reading request counts here.
    std::shared_ptr<SimBackend> backend = std::make_shared<SimBackend>();
};

struct UsageCase {
    uint16_t usage_page;
    uint16_t usage;
    const char* warning;
};

class RawHidUsageTest : public RawHidTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(RawHidUsageTest, AnotherUsageIsRefusedWithItsValuesInTheLog)
{
    const HidDescriptor desc = plug(GetParam().usage_page, GetParam().usage);

    test::LogCapture log;
    EXPECT_FALSE(is_rawhid(desc, false));
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{QString::fromUtf8(GetParam().warning)});
}

// Each value is wrong on its own in one of the cases. 0x161 has 0x61 as its low byte, so it would
// pass if only 8 bits were compared. The warning pads the usage to two digits, 06, but prints a
// longer one whole, 161.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawHidUsageTest,
    testing::Values(UsageCase{0x0001, 0x06, "is_rawhid: /sim/kb does not match - usage_page=0001 usage=06"},
                    UsageCase{0xFF60, 0x62, "is_rawhid: /sim/kb does not match - usage_page=FF60 usage=62"},
                    UsageCase{0xFF61, 0x61, "is_rawhid: /sim/kb does not match - usage_page=FF61 usage=61"},
                    UsageCase{0xFF60, 0x161, "is_rawhid: /sim/kb does not match - usage_page=FF60 usage=161"}));

TEST_F(RawHidTest, QuietRefusalsLogNothing)
{
    const HidDescriptor desc = plug(0x0C, 0x01);

    test::LogCapture log;
    EXPECT_FALSE(is_rawhid(desc, true));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(RawHidTest, TheRawHidInterfaceIsAcceptedWhenItOpens)
{
    const HidDescriptor desc = plug(0xFF60, 0x61);

    test::LogCapture log;
    EXPECT_TRUE(is_rawhid(desc, false));
    EXPECT_TRUE(log.lines().empty());
    // Nothing was sent: the test only opens and closes.
    EXPECT_EQ(backend->keyboard("/sim/kb")->request_count(), 0u);
}

#ifdef Q_OS_LINUX
TEST_F(RawHidTest, OnLinuxAnInterfaceThatCannotBeOpenedIsRefusedWithTheOpenError)
{
    const HidDescriptor desc = plug(0xFF60, 0x61, QStringLiteral("Permission denied"));

    {
        test::LogCapture log;
        EXPECT_FALSE(is_rawhid(desc, false));
        EXPECT_EQ(log.texts(QtWarningMsg),
                  QStringList{"is_rawhid: /sim/kb does not match - open_path error Permission denied"});
    }
    // The quiet flag has to silence the open error too, not only the usage mismatch.
    test::LogCapture quiet_log;
    EXPECT_FALSE(is_rawhid(desc, true));
    EXPECT_TRUE(quiet_log.lines().empty());
}
#endif

} // namespace
} // namespace kelo
