/*
 * Checks which HID backend hid() picks and how long a replaced one lives. KELO_VHID_DIR selects
 * the virtual backend, and without it hidapi is used. Passing nullptr to set_hid_backend drops the
 * current choice, so the tests set the variable first, then reset, then call hid() to have it
 * choose anew.
 */
#include "core/hid/hid_trace.h"
#include "core/hid/hidapi_backend.h"
#include "core/hid/virtual_backend.h"
#include "core/util/error.h"
#include "support/fake_hid_backend.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kelo {
namespace {

class BackendChoiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (hid_trace_enabled())
            GTEST_SKIP() << "with KELO_HID_TRACE the chosen backend is wrapped";
        saved_ = qgetenv("KELO_VHID_DIR");
        // Kept apart from the value because qgetenv returns an empty array both for an unset
        // variable and for an empty one.
        had_ = qEnvironmentVariableIsSet("KELO_VHID_DIR");
    }

    void TearDown() override
    {
        if (had_)
            qputenv("KELO_VHID_DIR", saved_);
        else
            qunsetenv("KELO_VHID_DIR");
        // Drops the backend chosen under the test's settings, so later tests don't get one whose
        // folder is already deleted.
        set_hid_backend(nullptr);
    }

    QByteArray saved_;
    bool had_ = false;
};

TEST_F(BackendChoiceTest, TheVirtualFolderVariableSelectsTheVirtualBackend)
{
    QTemporaryDir dir;
    qputenv("KELO_VHID_DIR", dir.path().toLocal8Bit());
    set_hid_backend(nullptr);

    auto* chosen = dynamic_cast<VirtualBackend*>(hid().get());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->root(), dir.path());
    // Chosen once: the variable is not read again.
    qunsetenv("KELO_VHID_DIR");
    EXPECT_EQ(hid().get(), chosen);
}

// A replaced backend lives while somebody still uses it, and not a moment longer.
TEST_F(BackendChoiceTest, AReplacedBackendGoesWithItsLastUser)
{
    auto installed = std::make_shared<test::FakeHidBackend>();
    const std::weak_ptr<HidBackend> watch = installed;
    // Moving hands over the test's only owning pointer; the weak one just watches and keeps
    // nothing alive.
    set_hid_backend(std::move(installed));

    std::shared_ptr<HidBackend> in_use = hid();
    set_hid_backend(nullptr);
    EXPECT_FALSE(watch.expired()) << "a thread that took it before the change keeps it";
    EXPECT_TRUE(in_use->enumerate().empty());

    in_use.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(BackendChoiceTest, WithoutItRealDevicesGoThroughHidapi)
{
    qunsetenv("KELO_VHID_DIR");
    set_hid_backend(nullptr);

    EXPECT_NE(dynamic_cast<HidapiBackend*>(hid().get()), nullptr);
}

TEST(HidapiBackendTest, AFailedOpenIsAnOsErrorWithTheLibrarysReason)
{
    HidapiBackend backend;
    auto handle = backend.device();
    try {
        handle->open_path("/dev/kelo-no-such-hidraw");
        FAIL() << "opened a path that does not exist";
    } catch (const OsError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // The failed open leaves the handle unopened, and using it then has to give an OsError too.
    EXPECT_THROW(handle->write(QByteArray(33, '\0')), OsError);
    EXPECT_THROW(handle->read(32, 1), OsError);
}

} // namespace
} // namespace kelo
