#include "core/hid/virtual_backend.h"

#include "core/hid/descriptor_json.h"
#include "core/hid/device_gone.h"
#include "core/hid/input_queue.h"
#include "core/util/error.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelo {

namespace {

const QString DESCRIPTOR_FILE = QStringLiteral("descriptor.json");
const QString SOCKET_FILE = QStringLiteral("sock");

QString errno_text(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// How long opening a virtual device waits for the device to take the
// connection.
constexpr int VIRTUAL_CONNECT_TIMEOUT_MS = 500;

// A Unix socket connect blocks while the server's queue of pending
// connections is full, for as long as the server does not accept: forever
// when it is stopped. The connect is made without blocking and tried again
// until the time limit.
int connect_within(const sockaddr_un& addr, const QString& name)
{
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw OsError(errno_text(errno));
    QDeadlineTimer deadline(VIRTUAL_CONNECT_TIMEOUT_MS);
    int wait_ms = 1;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
            break;
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EAGAIN || deadline.hasExpired()) {
            ::close(fd);
            if (err == EAGAIN)
                throw OsError(QStringLiteral("%1: the device does not accept the connection within %2 ms")
                                  .arg(name)
                                  .arg(VIRTUAL_CONNECT_TIMEOUT_MS));
            throw OsError(QStringLiteral("%1: %2").arg(name, errno_text(err)));
        }
        // Nothing tells when the server takes a pending connection off its
        // queue; look again after a short, growing wait.
        QThread::msleep(
            static_cast<unsigned long>(std::min<qint64>(wait_ms, std::max<qint64>(deadline.remainingTime(), 1))));
        wait_ms = std::min(wait_ms * 2, 50);
    }
    // Reads and writes wait as the handle contract says, not the socket.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        throw OsError(errno_text(err));
    }
    return fd;
}

class VirtualHandle : public HidHandle, public InputQueue {
public:
    explicit VirtualHandle(QString root) : root_(std::move(root)) {}
    ~VirtualHandle() override { close(); }

    void open_path(const QByteArray& path) override
    {
        close();
        const std::optional<QString> folder = virtual_device_folder(root_, path);
        if (!folder)
            throw OsError(QStringLiteral("no virtual device at %1").arg(QString::fromUtf8(path)));
        const QByteArray sock = QFile::encodeName(*folder + QLatin1Char('/') + SOCKET_FILE);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (static_cast<size_t>(sock.size()) >= sizeof(addr.sun_path))
            throw OsError(QStringLiteral("socket path too long: %1").arg(QFile::decodeName(sock)));
        std::memcpy(addr.sun_path, sock.constData(), static_cast<size_t>(sock.size()));
        // A socket that grants nobody access stands for a device node the
        // user may not open; refused alike for every user, root included,
        // as the program's own user would be refused the node.
        struct stat st {};
        if (::stat(sock.constData(), &st) == 0 && (st.st_mode & 0777) == 0)
            throw OsError(QStringLiteral("%1: %2").arg(QFile::decodeName(sock), errno_text(EACCES)));

        fd_ = connect_within(addr, QFile::decodeName(sock));
    }

    int write(const QByteArray& data) override
    {
        if (fd_ < 0)
            throw OsError("not open");
        ssize_t n;
        do {
            n = ::send(fd_, data.constData(), static_cast<size_t>(data.size()), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN))
            throw DeviceGoneError("device disconnected");
        return n < 0 ? -1 : static_cast<int>(n);
    }

    QByteArray read(int length, int timeout_ms) override
    {
        if (fd_ < 0)
            throw OsError("not open");
        pollfd pfd{fd_, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&pfd, 1, timeout_ms > 0 ? timeout_ms : -1);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            throw OsError(errno_text(errno));
        if (ready == 0)
            return {};
        return receive(length, 0);
    }

    QByteArray read_pending(int length) override
    {
        if (fd_ < 0)
            throw OsError("not open");
        return receive(length, MSG_DONTWAIT);
    }

    void close() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    // One packet; empty when `flags` says not to wait and none is queued. A
    // packet longer than `length` is cut, as a HID read of a longer report
    // would be.
    QByteArray receive(int length, int flags)
    {
        QByteArray buffer(length, '\0');
        ssize_t n;
        do {
            n = ::recv(fd_, buffer.data(), static_cast<size_t>(length), flags);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return {};
        if (n < 0 && errno == ECONNRESET)
            throw DeviceGoneError("device disconnected");
        if (n < 0)
            throw OsError(errno_text(errno));
        // The simulator never sends empty packets: an empty read is the
        // other end going away.
        if (n == 0)
            throw DeviceGoneError("device disconnected");
        buffer.truncate(static_cast<int>(n));
        return buffer;
    }

    QString root_;
    int fd_ = -1;
};

} // namespace

VirtualBackend::VirtualBackend(QString root) : root_(std::move(root))
{
}

namespace {

struct Entry {
    QString folder;
    HidDescriptor desc;
};

// Every device folder below `root` with its descriptor; `problem` hears of
// folders that are skipped.
std::vector<Entry> scan(const QString& root_path, const std::function<void(const QString&, const QString&)>& problem,
                        const std::function<void(const QString&)>& fine)
{
    std::vector<Entry> out;
    QDir root(root_path);
    // Name order keeps the enumeration order stable between runs.
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString folder = root.absoluteFilePath(name);
        QFile file(folder + QLatin1Char('/') + DESCRIPTOR_FILE);
        // A folder without a descriptor is a device being set up or taken
        // down: the descriptor is the last thing written and the first removed.
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            problem(folder, QStringLiteral("cannot read %1: %2").arg(DESCRIPTOR_FILE, file.errorString()));
            continue;
        }
        try {
            Entry entry{folder, parse_hid_descriptor_json(file.readAll())};
            // A device that went and came back has a new socket.
            entry.desc.instance = file_instance(QFile::encodeName(folder + QStringLiteral("/sock")));
            out.push_back(std::move(entry));
        } catch (const Error& e) {
            problem(folder, QStringLiteral("malformed %1: %2").arg(DESCRIPTOR_FILE, e.message()));
            continue;
        }
        fine(folder);
    }
    return out;
}

} // namespace

std::optional<QString> virtual_device_folder(const QString& root, const QByteArray& path)
{
    const auto ignore = [](const QString&, const QString&) {};
    for (const Entry& entry : scan(root, ignore, [](const QString&) {}))
        if (entry.desc.path == path)
            return entry.folder;
    return std::nullopt;
}

void VirtualBackend::warn_once(const QString& folder, const QString& problem)
{
    std::lock_guard lock(mutex_);
    auto it = reported_.find(folder);
    if (it != reported_.end() && *it == problem)
        return;
    reported_.insert(folder, problem);
    qWarning().noquote() << QStringLiteral("virtual HID device %1 skipped: %2").arg(folder, problem);
}

std::vector<HidDescriptor> VirtualBackend::enumerate()
{
    const auto problem = [this](const QString& folder, const QString& text) { warn_once(folder, text); };
    const auto fine = [this](const QString& folder) {
        std::lock_guard lock(mutex_);
        reported_.remove(folder);
    };
    std::vector<HidDescriptor> out;
    for (Entry& entry : scan(root_, problem, fine))
        out.push_back(std::move(entry.desc));
    return out;
}

QByteArray VirtualBackend::lock_key(const QByteArray& path)
{
    const std::optional<QString> folder = virtual_device_folder(root_, path);
    return folder ? QFileInfo(*folder).absoluteFilePath().toUtf8() : QByteArray();
}

std::unique_ptr<HidHandle> VirtualBackend::device()
{
    return std::make_unique<VirtualHandle>(root_);
}

} // namespace kelo
