#include "core/hid/device_lock.h"

#include "core/hid/hid_backend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelo {

namespace {

constexpr int DEFAULT_WAIT_MS = 5000;
// How often a waiting program tries the lock again: flock cannot wait with
// a time limit of its own.
constexpr int RETRY_MS = 5;

std::atomic<int> wait_ms{DEFAULT_WAIT_MS};

// One path's lock as this process holds it.
struct Held {
    int fd = -1;
    int depth = 0;
    std::thread::id owner;
};

std::mutex held_mutex;
std::condition_variable held_changed;
std::map<QByteArray, Held>& held()
{
    static std::map<QByteArray, Held> locks;
    return locks;
}

QString runtime_folder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir())
        return QString::fromLocal8Bit(runtime) + QStringLiteral("/kelo");
    // Without a runtime folder: one of this user's own in the temporary
    // folder, which others cannot fill with files of their choosing.
    return QDir::tempPath() + QStringLiteral("/kelo-%1").arg(getuid());
}

QString program_name()
{
    if (QCoreApplication::instance()) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("a Kelo program");
}

QString holder_of(int fd)
{
    char text[256] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    const QString holder = n > 0 ? QString::fromUtf8(text, static_cast<int>(n)).trimmed() : QString();
    const qsizetype space = holder.lastIndexOf(QLatin1Char(' '));
    if (space <= 0)
        return QStringLiteral("another program");
    return QStringLiteral("%1 (process %2)").arg(holder.left(space), holder.mid(space + 1));
}

DeviceBusyError busy(const QString& holder)
{
    return DeviceBusyError(QStringLiteral("the keyboard is in use by %1; try again when it is done").arg(holder));
}

// Opens the lock file and takes the lock before `deadline`; the descriptor.
int take_file_lock(const QByteArray& path, const QDeadlineTimer& deadline)
{
    const QString folder = runtime_folder();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray file = QFile::encodeName(device_lock_file(path));
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        // Without a lock file (a read-only runtime folder) the device is
        // still used, as it was before there were locks.
        return -1;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (deadline.hasExpired()) {
            const QString holder = holder_of(fd);
            ::close(fd);
            throw busy(holder);
        }
        QThread::msleep(RETRY_MS);
    }
    const QByteArray me = (program_name() + QStringLiteral(" %1\n").arg(getpid())).toUtf8();
    if (ftruncate(fd, 0) == 0 && pwrite(fd, me.constData(), static_cast<size_t>(me.size()), 0) < 0) {
        // The name is only for the message of a program that waits.
    }
    return fd;
}

} // namespace

int device_lock_wait_ms()
{
    return wait_ms.load();
}

void set_device_lock_wait_ms(int ms)
{
    wait_ms.store(ms);
}

QString device_lock_file(const QByteArray& hid_path)
{
    return runtime_folder() + QLatin1Char('/') + QString::fromLatin1(hid_path.toPercentEncoding()) +
           QStringLiteral(".lock");
}

DeviceLock::DeviceLock(const HidHandle* handle) : DeviceLock(handle ? handle->lock_path() : QByteArray())
{
}

DeviceLock::DeviceLock(const QByteArray& hid_path)
{
    if (hid_path.isEmpty())
        return;
    const QDeadlineTimer deadline(device_lock_wait_ms());
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(held_mutex);
    if (Held& entry = held()[hid_path]; entry.depth > 0 && entry.owner == me) {
        ++entry.depth;
        path_ = hid_path;
        return;
    }
    // The entry is looked up again after every wait: its holder erases it.
    while (held()[hid_path].depth > 0) {
        const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
        if (held_changed.wait_for(lock, left) == std::cv_status::timeout && held()[hid_path].depth > 0)
            throw busy(QStringLiteral("%1 (process %2)").arg(program_name()).arg(getpid()));
    }
    // Taken for this thread before the file lock is, so that the process's
    // other threads wait here rather than on the file.
    Held& entry = held()[hid_path];
    entry.depth = 1;
    entry.owner = me;
    lock.unlock();
    int fd = -1;
    try {
        fd = take_file_lock(hid_path, deadline);
    } catch (...) {
        lock.lock();
        held().erase(hid_path);
        held_changed.notify_all();
        throw;
    }
    lock.lock();
    held()[hid_path].fd = fd;
    path_ = hid_path;
}

DeviceLock::~DeviceLock()
{
    if (path_.isEmpty())
        return;
    std::lock_guard lock(held_mutex);
    const auto it = held().find(path_);
    if (it == held().end() || --it->second.depth > 0)
        return;
    if (it->second.fd >= 0) {
        flock(it->second.fd, LOCK_UN);
        ::close(it->second.fd);
    }
    held().erase(it);
    held_changed.notify_all();
}

} // namespace kelo
