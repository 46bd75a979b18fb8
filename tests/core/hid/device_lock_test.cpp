/*
 * Checks the lock that keeps two users off one device path. A lock is a file in the runtime folder
 * that names its holder; the holding thread may take it again, while others wait for a bounded
 * time and then get a DeviceBusyError. The fixture points XDG_RUNTIME_DIR at a temporary folder so
 * that locks of the running session are not touched.
 */
#include "core/hid/device_lock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelo {
namespace {

class DeviceLockTest : public testing::Test {
protected:
    DeviceLockTest() : previous_runtime_(qgetenv("XDG_RUNTIME_DIR")), previous_wait_(device_lock_wait_ms())
    {
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    }
    ~DeviceLockTest() override
    {
        qputenv("XDG_RUNTIME_DIR", previous_runtime_);
        set_device_lock_wait_ms(previous_wait_);
    }

    QTemporaryDir runtime_;
    QByteArray previous_runtime_;
    int previous_wait_;
};

TEST_F(DeviceLockTest, TheHolderIsNamedInTheLockFileOfItsPath)
{
    const QString file = device_lock_file("/dev/hidraw3");
    // Slashes are written as %2F, so a device path becomes a single file name and needs no
    // subfolders.
    EXPECT_EQ(file, runtime_.path() + "/kelo/%2Fdev%2Fhidraw3.lock");
    const DeviceLock held("/dev/hidraw3");
    QFile lock_file(file);
    ASSERT_TRUE(lock_file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(lock_file.readAll()),
              QStringLiteral("%1 %2\n")
                  .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                  .arg(QCoreApplication::applicationPid()));
    // Neither the group nor others may read the folder.
    EXPECT_EQ(QFileInfo(runtime_.path() + "/kelo").permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(DeviceLockTest, AThreadTakesItAgainFreelyWhileAnotherWaitsBoundedly)
{
    set_device_lock_wait_ms(50);
    const DeviceLock outer("/dev/hidraw3");
    // If a thread could not take its own lock again, this line would run into the 50 ms limit and
    // throw.
    const DeviceLock inner("/dev/hidraw3");
    // Another path is another device.
    const DeviceLock other("/dev/hidraw4");

    std::string error;
    // Joined at once, so error is written before it is read, and both locks on the path are still
    // held while the thread waits.
    std::thread([&] {
        try {
            const DeviceLock waiting("/dev/hidraw3");
            error = "(taken)";
        } catch (const DeviceBusyError& e) {
            error = e.what();
        }
    }).join();
    EXPECT_EQ(error, QStringLiteral("the keyboard is in use by %1 (process %2); try again when it is done")
                         .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                         .arg(QCoreApplication::applicationPid())
                         .toStdString());
}

TEST_F(DeviceLockTest, AWaiterGetsTheLockOnceTheHolderLetsGo)
{
    set_device_lock_wait_ms(60000);
    std::atomic<bool> taken = false;
    // Declared outside the block so that the join comes after held is released; joining inside
    // would make the waiter sit out its 60 seconds.
    std::thread waiter;
    {
        const DeviceLock held("/dev/hidraw3");
        waiter = std::thread([&] {
            const DeviceLock waiting("/dev/hidraw3");
            taken = true;
        });
        // Holds whether or not the waiter has started yet, since it can't get past its lock while
        // held exists.
        EXPECT_FALSE(taken.load());
    }
    waiter.join();
    EXPECT_TRUE(taken.load());
    // Nothing is left held: this thread takes it at once.
    set_device_lock_wait_ms(0);
    EXPECT_NO_THROW(DeviceLock("/dev/hidraw3"));
}

} // namespace
} // namespace kelo
