/*
 * Exercises Autorefresh from the list of discovered devices to an opened keyboard, against a fake
 * HID backend. The Selection tests fill the list with a refresh, select an entry by its index, and
 * then compare the definition in use, the backend's open and close counts and the selection held
 * by the thread. A refresh has to come first, because an index refers to the list as last stored.
 * The remaining tests cover the relayed signal and a real polling thread, whose reports arrive
 * only while the test runs its event loop.
 */
#include "core/devices/autorefresh.h"
#include "core/devices/autorefresh_thread_web.h"
#include "core/devices/device_timing.h"
#include "core/util/error.h"

#include "support/fake_hid_backend.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace kelo {
namespace {

using test::FakeHidBackend;
using test::make_desc;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const QString KELO = QStringLiteral("kelo:f64c2b3c");
const QString KEBL = QStringLiteral("kebl:d4f8159c");

// A refresh thread that never polls by itself: the tests drive update().
std::unique_ptr<AutorefreshThread> idle_thread()
{
    // The web variant starts no thread, as StartRunsNoThread checks, so lists and open counts
    // change only through calls the test makes.
    return std::make_unique<AutorefreshThreadWeb>();
}

// A usable definition document named `name`, with `extra` members merged in.
Json definition_named(const char* name, const Json& extra = Json::object())
{
    Json document = Json::parse(test::read_data("definition/small.json").toStdString());
    document["name"] = name;
    // Merged last, so a member of `extra` replaces one already in the document, even the name set
    // just above.
    document.update(extra);
    return document;
}

// A simulated keyboard to answer behind a fake device path, so that selecting
// the entry can load it. VIA-only keyboards have no extension commands.
std::shared_ptr<sim::SimKeyboard> simulated(bool extension)
{
    sim::SimOptions options;
    // The keyboard's own definition has a name that no override uses, so the two cannot be
    // mistaken for each other in a comparison.
    options.definition = QByteArray::fromStdString(definition_named("simulated").dump());
    options.extension = extension;
    return std::make_shared<sim::SimKeyboard>(options);
}

const KeloKeyboard& keyboard_of(const std::shared_ptr<KeloDevice>& device)
{
    // The reference form of the cast throws std::bad_cast for an entry of another kind, which
    // fails the test. The reference stays valid only as long as the entry does.
    return dynamic_cast<const KeloKeyboard&>(*device);
}

class Selection : public testing::Test {
protected:
    Selection()
    {
        DeviceTiming timing;
        // Pauses return at once, so opening and loading keyboards costs no real waiting time.
        timing.pause = [](int) {};
        timing_.emplace(timing);
        // One entry for each way of being recognised: /k by its serial marker, /v by the
        // collection, /b by the bootloader marker. /s matches nothing until its ids are
        // sideloaded, so tests that do not sideload see three entries instead of four.
        backend_->set_devices({make_desc("/k", 0x0001, 0x0001, KELO), make_desc("/v", 0x1234, 0x5678, "plain"),
                               make_desc("/s", 0x0002, 0x0002, "plain"), make_desc("/b", 0x1209, 0x0001, KEBL)});
        // The key is the decimal VIA identifier of /v: 0x1234 * 65536 + 0x5678 = 305419896.
        const Json collection = {{"definitions", {{"305419896", definition_named("from the collection")}}}};
        autorefresh_.load_via_stack(QByteArray::fromStdString(collection.dump()));
        // Only the keyboards get something to answer behind their path. Selecting /b needs just an
        // open device, as no definition is loaded from a bootloader.
        backend_->serve("/k", simulated(true));
        backend_->serve("/v", simulated(false));
        backend_->serve("/s", simulated(false));
    }

    // Declaration order matters. The backend is installed before autorefresh_ exists, and since
    // members are destroyed in reverse, autorefresh_ goes first, while the backend and the timing
    // are still in place.
    std::shared_ptr<FakeHidBackend> backend_ = std::make_shared<FakeHidBackend>();
    test::ScopedHidBackend installed_{backend_};
    std::optional<ScopedDeviceTiming> timing_;
    Autorefresh autorefresh_{idle_thread()};
};

TEST_F(Selection, EachKindOpensWithItsDefinition)
{
    const Json by_hand = definition_named("by hand", {{"vendorId", "0x0002"}, {"productId", "0x0002"}});
    autorefresh_.sideload_via_json(QByteArray::fromStdString(by_hand.dump()));
    autorefresh_.update(false, true);
    // Entries keep the enumeration order, so the indices below are 0 for /k, 1 for /v, 2 for /s
    // and 3 for /b.
    ASSERT_EQ(autorefresh_.devices().size(), 4u);
    // The raw HID test of discovery opened and closed each keyboard once.
    std::map<QByteArray, std::pair<int, int>> before;
    for (const char* path : {"/k", "/v", "/s"}) {
        before[path] = {backend_->successful_opens(path), backend_->closes(path)};
    }

    autorefresh_.select_device(0);
    EXPECT_EQ(autorefresh_.current_device()->desc().path, QByteArray("/k"));
    // A keyboard with the product marker supplies its own definition, so no override is set. The
    // next two entries must be given one.
    EXPECT_FALSE(keyboard_of(autorefresh_.current_device()).override_json().has_value());

    autorefresh_.select_device(1);
    ASSERT_TRUE(keyboard_of(autorefresh_.current_device()).override_json().has_value());
    EXPECT_EQ(*keyboard_of(autorefresh_.current_device()).override_json(), definition_named("from the collection"));

    autorefresh_.select_device(2);
    ASSERT_TRUE(keyboard_of(autorefresh_.current_device()).override_json().has_value());
    EXPECT_EQ(*keyboard_of(autorefresh_.current_device()).override_json(), by_hand);

    autorefresh_.select_device(3);
    EXPECT_EQ(autorefresh_.current_device()->title(), "Kelo Bootloader [1209:0001]");
    EXPECT_NE(autorefresh_.current_device()->dev(), nullptr);

    // Every selection closed the one before and told the thread.
    for (const char* path : {"/k", "/v", "/s"}) {
        // Each of the three was followed by another selection, /s by the bootloader, so each gains
        // exactly one open and one close over the counts taken before.
        EXPECT_EQ(backend_->successful_opens(path), before[path].first + 1) << path;
        EXPECT_EQ(backend_->closes(path), before[path].second + 1) << path;
    }
    EXPECT_EQ(autorefresh_.thread().current_device(), autorefresh_.current_device());
}

TEST_F(Selection, DummyOpensWithItsDefinitionAndNoDevice)
{
    // Loading a dummy refreshes the list by itself, so no update() call is needed before
    // selecting.
    autorefresh_.load_dummy(QByteArray::fromStdString(definition_named("dummy").dump()));
    ASSERT_EQ(autorefresh_.devices().size(), 4u); // /k, /v, /b, then the dummy
    const auto dummy = autorefresh_.devices().back();
    ASSERT_EQ(dummy->title(), "[Dummy Keyboard]");

    autorefresh_.select_device(static_cast<int>(autorefresh_.devices().size()) - 1);

    ASSERT_TRUE(keyboard_of(autorefresh_.current_device()).override_json().has_value());
    EXPECT_EQ(*keyboard_of(autorefresh_.current_device()).override_json(), definition_named("dummy"));
    // Attempts are counted rather than successful opens, so even a failed try to open the made-up
    // path would show.
    EXPECT_EQ(backend_->open_attempts("/dummy/keyboard"), 0);
}

TEST_F(Selection, FailedOpenKeepsTheNewEntryButNotTheThreadsSelection)
{
    autorefresh_.update(false, true);
    ASSERT_EQ(autorefresh_.devices().size(), 3u); // /k, /v, /b
    // Set only after the refresh. Discovery also opens keyboards, and would have left out /k and
    // shifted the indices.
    backend_->fail_open("/k");
    autorefresh_.select_device(2);
    const auto bootloader = autorefresh_.current_device();

    try {
        autorefresh_.select_device(0);
        FAIL() << "open succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "unable to open the device");
    }

    // The old device is closed and the current entry replaced before the open is tried, but the
    // thread is told only after it succeeds. After a failure the two therefore disagree:
    // Autorefresh names /k, the thread still the closed bootloader.
    EXPECT_EQ(autorefresh_.current_device()->desc().path, QByteArray("/k"));
    EXPECT_EQ(autorefresh_.thread().current_device(), bootloader);
    EXPECT_EQ(bootloader->dev(), nullptr);
}

TEST_F(Selection, NegativeIndexSelectsNothing)
{
    autorefresh_.update(false, true);
    autorefresh_.select_device(0);
    const int closes = backend_->closes("/k");

    autorefresh_.select_device(-1);

    EXPECT_EQ(autorefresh_.current_device(), nullptr);
    EXPECT_EQ(autorefresh_.thread().current_device(), nullptr);
    EXPECT_EQ(backend_->closes("/k"), closes + 1);
    ASSERT_EQ(autorefresh_.devices().size(), 3u);
    // With three entries the last valid index is 2, so 3 is the first one refused. Only a negative
    // index means "no selection".
    EXPECT_THROW(autorefresh_.select_device(3), Error);
}

TEST_F(Selection, CollectionReplacedSinceDiscoveryIsAClearError)
{
    autorefresh_.update(false, true);
    // Loading a collection does not refresh, so /v is still listed at index 1 while its definition
    // is gone. The lookup happens at selection, which is where the error appears.
    autorefresh_.load_via_stack(R"({"definitions": {}})");

    try {
        autorefresh_.select_device(1);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "the VIA definition collection has no keyboard 305419896");
    }
}

TEST(AutorefreshRelay, StoresAndForwardsTheList)
{
    auto backend = std::make_shared<FakeHidBackend>();
    test::ScopedHidBackend installed(backend);
    backend->plug(make_desc("/a", 1, 1, KELO));
    Autorefresh autorefresh(idle_thread());
    QSignalSpy spy(&autorefresh, &Autorefresh::devices_updated);

    autorefresh.update();

    ASSERT_EQ(spy.count(), 1);
    // The lists hold shared pointers, so equality means the very same entries, not merely equal
    // paths.
    EXPECT_EQ(spy.at(0).at(0).value<DeviceList>(), autorefresh.devices());
    EXPECT_TRUE(spy.at(0).at(1).toBool());
    ASSERT_EQ(autorefresh.devices().size(), 1u);
}

TEST(AutorefreshWeb, StartRunsNoThread)
{
    auto backend = std::make_shared<FakeHidBackend>();
    test::ScopedHidBackend installed(backend);
    Autorefresh autorefresh(std::make_unique<AutorefreshThreadWeb>(10ms));

    EXPECT_FALSE(autorefresh.thread().isRunning());
    EXPECT_EQ(backend->enumerations(), 0);
}

TEST(AutorefreshPolling, PlugAndUnplugArriveQueuedOnTheGuiThread)
{
    auto backend = std::make_shared<FakeHidBackend>();
    test::ScopedHidBackend installed(backend);
    Autorefresh autorefresh(std::make_unique<AutorefreshThread>(5ms));
    QSignalSpy spy(&autorefresh, &Autorefresh::devices_updated);
    ASSERT_TRUE(autorefresh.thread().isRunning());

    // Served before it is plugged in, so a poll cannot list /a while nothing answers behind it.
    backend->serve("/a", simulated(true));
    backend->plug(make_desc("/a", 1, 1, KELO));
    // The polling thread's signal is queued, so it is delivered, and devices() updated, only while
    // wait() runs the event loop.
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_TRUE(spy.last().at(1).toBool());
    ASSERT_EQ(autorefresh.devices().size(), 1u);
    autorefresh.select_device(0);

    backend->plug(make_desc("/b", 1, 2, KELO));
    ASSERT_TRUE(spy.wait(10000));
    // /a is selected and still present, so the longer list does not count as a change for the user
    // of the open keyboard.
    EXPECT_FALSE(spy.last().at(1).toBool());
    EXPECT_EQ(autorefresh.devices().size(), 2u);
    // The open keyboard stays open.
    EXPECT_NE(autorefresh.current_device()->dev(), nullptr);

    backend->unplug("/a");
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_TRUE(spy.last().at(1).toBool());
    // Many 5 ms polls may have run by now, but only the three that found a different set of paths
    // reported.
    EXPECT_EQ(spy.count(), 3);
}

TEST(AutorefreshPolling, StoppingCutsThePauseShort)
{
    auto backend = std::make_shared<FakeHidBackend>();
    test::ScopedHidBackend installed(backend);
    {
        // An hour between polls: only an interruptible pause lets this scope
        // end before the test's time-out.
        Autorefresh autorefresh(std::make_unique<AutorefreshThread>(std::chrono::hours(1)));
        // Waiting for the first poll makes sure the scope ends with a thread that has started and
        // has its hour-long pause ahead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend->enumerations() > 0; }, 10000));
    }
    EXPECT_EQ(backend->enumerations(), 1);
}

TEST(AutorefreshPolling, ErrorInTheBodyEndsTheThreadAndIsReported)
{
    auto backend = std::make_shared<FakeHidBackend>();
    test::ScopedHidBackend installed(backend);
    backend->fail_enumerate("enumeration failed");
    Autorefresh autorefresh(std::make_unique<AutorefreshThread>(5ms));
    QSignalSpy failed(&autorefresh, &Autorefresh::thread_failed);

    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(failed.at(0).at(0).toString(), "OSError: enumeration failed");
    // The failure report can arrive before the thread has wound down. The enumeration count is
    // read only once it is finished and can no longer grow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return autorefresh.thread().isFinished(); }, 10000));
    const int enumerations = backend->enumerations();
    EXPECT_EQ(enumerations, 1);

    // Refreshes on request still reach discovery, and its error the caller.
    EXPECT_THROW(autorefresh.update(false, true), OsError);
    EXPECT_EQ(backend->enumerations(), enumerations + 1);
}

} // namespace
} // namespace kelo
