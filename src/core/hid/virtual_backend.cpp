#include "core/hid/virtual_backend.h"

#include "core/hid/descriptor_json.h"
#include "core/util/error.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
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

class VirtualHandle : public HidHandle {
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

        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw OsError(errno_text(errno));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
            const int err = errno;
            ::close(fd);
            throw OsError(QStringLiteral("%1: %2").arg(QFile::decodeName(sock), errno_text(err)));
        }
        fd_ = fd;
    }

    int write(const QByteArray& data) override
    {
        if (fd_ < 0)
            throw OsError("not open");
        const ssize_t n = ::send(fd_, data.constData(), static_cast<size_t>(data.size()), MSG_NOSIGNAL);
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
        // A packet longer than `length` is cut, as a HID read of a longer
        // report would be.
        QByteArray buffer(length, '\0');
        ssize_t n;
        do {
            n = ::recv(fd_, buffer.data(), static_cast<size_t>(length), 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            throw OsError(errno_text(errno));
        // The simulator never sends empty packets: an empty read is the
        // other end going away.
        if (n == 0)
            throw OsError("device disconnected");
        buffer.truncate(static_cast<int>(n));
        return buffer;
    }

    void close() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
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
            out.push_back({folder, parse_hid_descriptor_json(file.readAll())});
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

std::unique_ptr<HidHandle> VirtualBackend::device()
{
    return std::make_unique<VirtualHandle>(root_);
}

} // namespace kelo
