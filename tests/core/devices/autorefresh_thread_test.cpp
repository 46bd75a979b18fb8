/*
 * Checks when AutorefreshThread reports a device list, with which changed flag, and how it treats
 * definitions loaded by hand. The tests alter the fake backend's devices, call update() and read
 * the emitted signals back through a spy. The thread object keeps the last list, the selected
 * device, the lock and the loaded definitions between calls, so the earlier steps of a test decide
 * what a later update() reports. Where timing matters, update() runs on a second thread and a gate
 * in the backend holds it in the middle of discovery.
 */
#include "core/devices/autorefresh_thread.h"
#include "core/util/error.h"

#include "support/fake_hid_backend.h"

#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <thread>

namespace kelo {
namespace {

using test::FakeHidBackend;
using test::make_desc;
using Json = nlohmann::ordered_json;

const QString KELO = QStringLiteral("kelo:f64c2b3c");

// Reduces a list to its paths, because comparing the lists themselves compares shared pointers,
// which differ after a hard refresh even for the same keyboards.
QList<QByteArray> paths(const DeviceList& devices)
{
    QList<QByteArray> result;
    for (const auto& device : devices) {
        result << device->desc().path;
    }
    return result;
}

// One devices_updated signal, unpacked from its two arguments: the list as paths, then the changed
// flag.
struct Report {
    QList<QByteArray> paths;
    bool changed;
};

// The thread is never started here: update() runs on the test thread and the
// signal arrives directly.
class RefreshRules : public testing::Test {
protected:
    // Rebuilt from the spy on each call. The spy is never cleared, so index 0 is the first report
    // of the test and index 1 the second.
    std::vector<Report> reports() const
    {
        std::vector<Report> result;
        for (const QList<QVariant>& args : spy_) {
            result.push_back({paths(args.at(0).value<DeviceList>()), args.at(1).toBool()});
        }
        return result;
    }

    // The backend must be installed before thread_ is used, and spy_ must come after thread_,
    // since it connects to it on construction.
    std::shared_ptr<FakeHidBackend> backend_ = std::make_shared<FakeHidBackend>();
    test::ScopedHidBackend installed_{backend_};
    AutorefreshThread thread_;
    QSignalSpy spy_{&thread_, &AutorefreshThread::devices_updated};
};

TEST_F(RefreshRules, NothingAttachedReportsNothingUnlessHard)
{
    thread_.update();
    EXPECT_EQ(spy_.count(), 0);

    // A hard refresh reports even when the old and the new list are both empty.
    thread_.update(true, true);
    ASSERT_EQ(spy_.count(), 1);
    EXPECT_TRUE(reports()[0].paths.isEmpty());
    EXPECT_TRUE(reports()[0].changed);
}

TEST_F(RefreshRules, FirstDeviceWithNothingSelectedIsChanged)
{
    backend_->plug(make_desc("/a", 1, 1, KELO));
    thread_.update();

    ASSERT_EQ(spy_.count(), 1);
    EXPECT_EQ(reports()[0].paths, QList<QByteArray>{"/a"});
    // Nothing is selected, so there is no open keyboard whose presence could keep the flag false.
    EXPECT_TRUE(reports()[0].changed);
    EXPECT_EQ(paths(thread_.devices()), QList<QByteArray>{"/a"});
}

TEST_F(RefreshRules, SameSetOfPathsInAnotherOrderReportsNothing)
{
    backend_->set_devices({make_desc("/a", 1, 1, KELO), make_desc("/b", 1, 2, KELO)});
    thread_.update();
    const DeviceList first = thread_.devices();

    // The paths are compared as a set: {/b, /a} equals {/a, /b}, so this poll stays silent.
    backend_->set_devices({make_desc("/b", 1, 2, KELO), make_desc("/a", 1, 1, KELO)});
    thread_.update();
    // Unplugged and back under the same path between two polls.
    backend_->unplug("/a");
    backend_->plug(make_desc("/a", 1, 1, KELO));
    thread_.update();

    EXPECT_EQ(spy_.count(), 1);
    // The older entries stay.
    EXPECT_EQ(thread_.devices(), first);
}

TEST_F(RefreshRules, AnotherKeyboardWhileOneIsSelectedIsNotChanged)
{
    backend_->plug(make_desc("/a", 1, 1, KELO));
    thread_.update();
    // Plays the part of Autorefresh after a selection. From here the flag depends on whether this
    // device is still in the list.
    thread_.set_device(thread_.devices().at(0));

    backend_->plug(make_desc("/b", 1, 2, KELO));
    thread_.update();

    ASSERT_EQ(spy_.count(), 2);
    EXPECT_EQ(reports()[1].paths, (QList<QByteArray>{"/a", "/b"}));
    EXPECT_FALSE(reports()[1].changed);
}

TEST_F(RefreshRules, LosingTheSelectedDeviceIsChanged)
{
    backend_->set_devices({make_desc("/a", 1, 1, KELO), make_desc("/b", 1, 2, KELO)});
    thread_.update();
    thread_.set_device(thread_.devices().at(0));

    backend_->unplug("/a");
    thread_.update();

    ASSERT_EQ(spy_.count(), 2);
    EXPECT_EQ(reports()[1].paths, QList<QByteArray>{"/b"});
    // Here the flag is true although the list only shrank, because the missing path is the
    // selected one.
    EXPECT_TRUE(reports()[1].changed);
}

TEST_F(RefreshRules, HardRefreshAlwaysReportsChanged)
{
    backend_->plug(make_desc("/a", 1, 1, KELO));
    thread_.update();
    thread_.set_device(thread_.devices().at(0));
    const DeviceList first = thread_.devices();

    // The path is the same and the selected device is still there, so an ordinary refresh would
    // report nothing. The hard one overrides both rules.
    thread_.update(false, true);

    ASSERT_EQ(spy_.count(), 2);
    EXPECT_TRUE(reports()[1].changed);
    // A hard refresh hands out fresh entries for the same paths.
    EXPECT_EQ(paths(thread_.devices()), QList<QByteArray>{"/a"});
    EXPECT_NE(thread_.devices().at(0), first.at(0));
}

TEST_F(RefreshRules, LockedUpdatesDoNothing)
{
    thread_.lock();
    thread_.lock();
    backend_->plug(make_desc("/a", 1, 1, KELO));
    // Even a hard refresh is stopped by the lock, and it is stopped before the backend is
    // enumerated.
    thread_.update(true, true);
    EXPECT_EQ(spy_.count(), 0);
    EXPECT_EQ(backend_->enumerations(), 0);

    // Not counted: one unlock ends both locks.
    thread_.unlock();
    thread_.update();
    ASSERT_EQ(spy_.count(), 1);
    EXPECT_TRUE(reports()[0].changed);
}

TEST_F(RefreshRules, LockDropsADiscoveryUnderWay)
{
    backend_->plug(make_desc("/a", 1, 1, KELO));
    backend_->close_gate();
    std::thread refresh([this] { thread_.update(); });
    // The refresh must be inside discovery before lock() is called. Otherwise it could find the
    // lock already set and return early, which is the case of the test above.
    ASSERT_TRUE(backend_->wait_until_blocked(10000));

    thread_.lock();
    backend_->open_gate();
    // Joined before anything is checked, so the spy and the list are no longer touched by the
    // other thread.
    refresh.join();

    EXPECT_EQ(spy_.count(), 0);
    EXPECT_TRUE(thread_.devices().empty());

    thread_.unlock();
    thread_.update();
    // The dropped result was not stored either, so /a is still new to the thread and gets reported
    // now.
    ASSERT_EQ(spy_.count(), 1);
    EXPECT_EQ(reports()[0].paths, QList<QByteArray>{"/a"});
}

TEST_F(RefreshRules, DiscoveryRunsOutsideTheMutex)
{
    // This thread opens the gate only after the calls below. If update() held the mutex during
    // discovery, they would wait for it forever and the test would hang.
    backend_->close_gate();
    std::thread refresh([this] { thread_.update(); });
    ASSERT_TRUE(backend_->wait_until_blocked(10000));

    // With discovery blocked, the GUI thread still gets through.
    thread_.set_device(nullptr);
    thread_.lock();
    thread_.unlock();
    EXPECT_FALSE(thread_.locked());

    backend_->open_gate();
    refresh.join();
}

TEST_F(RefreshRules, ViaCollectionTakesEffectAtTheNextRefresh)
{
    backend_->plug(make_desc("/v", 0x1234, 0x5678, "plain"));
    thread_.load_via_stack(R"({"definitions": {"305419896": {"name": "V"}}})");
    // Unlike sideloading or loading a dummy, loading a collection does not refresh by itself.
    EXPECT_EQ(spy_.count(), 0);

    thread_.update();
    ASSERT_EQ(spy_.count(), 1);
    EXPECT_TRUE(thread_.devices().at(0)->via_stack());
}

TEST_F(RefreshRules, GarbageCollectionIsRefusedAndTheOldOneStays)
{
    thread_.load_via_stack(R"({"definitions": {"305419896": {"name": "V"}}})");
    const auto before = thread_.via_stack_json();

    for (const char* garbage : {"not json", "[1, 2]", R"({"definitions": []})", R"({"other": {}})", ""}) {
        EXPECT_THROW(thread_.load_via_stack(garbage), Error) << garbage;
        // The document is parsed and checked before it is stored, so a refused one leaves no
        // trace, whether it fails as JSON or by its shape.
        EXPECT_EQ(thread_.via_stack_json(), before) << garbage;
    }
    EXPECT_TRUE(thread_.via_definition("305419896").has_value());
}

TEST_F(RefreshRules, ParserMessageReachesTheCaller)
{
    try {
        thread_.load_dummy("{\"name\": ");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("parse error")) << e.message().toStdString();
    }
    // -1 and a null document are the state before any sideload, so the failed load stored nothing.
    EXPECT_EQ(thread_.sideload_vid(), -1);
    EXPECT_EQ(thread_.sideload_json(), nullptr);
}

// `text` is raw JSON, quotes included, so that a number or null can stand in place of the string.
// No value means the document must be refused.
struct HexIdCase {
    const char* text;
    std::optional<int> value;
};

TEST_F(RefreshRules, SideloadIdsAreHexadecimalTextWithOrWithoutPrefix)
{
    // "1234" without a prefix is still read as hexadecimal, giving 4660. The bare number 4660 is
    // refused although it has the same value, because only text is accepted.
    const std::vector<HexIdCase> cases = {
        {"\"0x1234\"", 0x1234},    {"\"1234\"", 0x1234},     {"\"0XfeED\"", 0xFEED},     {"\"0x0\"", 0},
        {"\"\"", std::nullopt},    {"\"0x\"", std::nullopt}, {"\"12g4\"", std::nullopt}, {"4660", std::nullopt},
        {"\"-12\"", std::nullopt}, {"null", std::nullopt},
    };
    for (const HexIdCase& c : cases) {
        const QByteArray document = QStringLiteral(R"({"vendorId": %1, "productId": "0x5678"})").arg(c.text).toUtf8();
        // A fresh thread for each case, so ids stored by an accepted case cannot hide what a
        // refused one leaves behind.
        AutorefreshThread thread;
        if (c.value) {
            thread.sideload_via_json(document);
            EXPECT_EQ(thread.sideload_vid(), *c.value) << c.text;
            EXPECT_EQ(thread.sideload_pid(), 0x5678) << c.text;
        } else {
            EXPECT_THROW(thread.sideload_via_json(document), Error) << c.text;
            EXPECT_EQ(thread.sideload_vid(), -1) << c.text;
        }
    }
}

TEST_F(RefreshRules, RefusedSideloadLeavesThePreviousDefinitionAndIds)
{
    thread_.sideload_via_json(R"({"name": "first", "vendorId": "0x0001", "productId": "0x0002"})");

    const char* refused[] = {
        "{",                                                               // not JSON
        R"({"name": "second", "vendorId": "0x0003"})",                     // no productId
        R"({"name": "third", "productId": "0x0004"})",                     // no vendorId
        R"({"name": "fourth", "vendorId": "xyz", "productId": "0x0004"})", // not hexadecimal
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(thread_.sideload_via_json(text), Error);
        // Document and ids change together or not at all. The second text has a valid vendorId of
        // 3, yet the stored one must stay 1 because its productId is missing.
        EXPECT_EQ(thread_.sideload_json()->at("name"), "first");
        EXPECT_EQ(thread_.sideload_vid(), 1);
        EXPECT_EQ(thread_.sideload_pid(), 2);
    }
}

TEST_F(RefreshRules, SideloadingAListedKeyboardKeepsItsKindUntilAHardRefresh)
{
    backend_->plug(make_desc("/v", 0x1234, 0x5678, "plain"));
    thread_.load_via_stack(R"({"definitions": {"305419896": {}}})");
    thread_.update();
    ASSERT_EQ(spy_.count(), 1);

    // Sideloading refreshes, but the set of paths is still just /v, so nothing is reported and the
    // old entry with its VIA kind stays.
    thread_.sideload_via_json(R"({"vendorId": "0x1234", "productId": "0x5678"})");
    EXPECT_EQ(spy_.count(), 1);
    EXPECT_TRUE(thread_.devices().at(0)->via_stack());

    thread_.update(false, true);
    ASSERT_EQ(spy_.count(), 2);
    // The hard refresh builds the entry anew, and a sideload match is tried before the collection.
    EXPECT_TRUE(thread_.devices().at(0)->sideload());
}

TEST_F(RefreshRules, SideloadingAnUnlistedKeyboardAddsIt)
{
    backend_->plug(make_desc("/s", 0x1234, 0x5678, "plain"));
    thread_.update();
    EXPECT_EQ(spy_.count(), 0);

    // The refresh made by this call now matches /s by its ids, so the report comes without a
    // separate update().
    thread_.sideload_via_json(R"({"vendorId": "1234", "productId": "5678"})");

    ASSERT_EQ(spy_.count(), 1);
    EXPECT_EQ(reports()[0].paths, QList<QByteArray>{"/s"});
    EXPECT_TRUE(reports()[0].changed);
    EXPECT_EQ(thread_.devices().at(0)->title(), "Maker Board [sideload]");
}

TEST_F(RefreshRules, DummyIsAppendedUntilAVIADefinitionIsHandLoaded)
{
    backend_->plug(make_desc("/a", 1, 1, KELO));
    thread_.update();
    thread_.set_device(thread_.devices().at(0));

    thread_.load_dummy(R"({"name": "Dummy"})");
    ASSERT_EQ(spy_.count(), 2);
    EXPECT_EQ(reports()[1].paths, (QList<QByteArray>{"/a", "/dummy/keyboard"}));
    EXPECT_FALSE(reports()[1].changed);
    // A dummy is kept in the same place as a sideloaded definition, so each replaces the other.
    EXPECT_EQ(thread_.sideload_json()->at("name"), "Dummy");

    // The ids 9 and 9 match no attached device, so the only effect on the list is that the dummy
    // disappears.
    thread_.sideload_via_json(R"({"vendorId": "0x9", "productId": "0x9"})");
    ASSERT_EQ(spy_.count(), 3);
    EXPECT_EQ(reports()[2].paths, QList<QByteArray>{"/a"});
}

} // namespace
} // namespace kelo
