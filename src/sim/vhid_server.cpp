#include "sim/vhid_server.h"

#include "core/hid/descriptor_json.h"
#include "core/util/error.h"
#include "sim/device_latency.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelo::sim {

namespace {

const QString DESCRIPTOR_FILE = QStringLiteral("descriptor.json");
const QString SOCKET_FILE = QStringLiteral("sock");

// Larger than any report either side sends.
constexpr size_t MAX_PACKET = 4096;

QString errno_text()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Back-off after a failed accept: the pending connection stays queued, so
// the listening socket stays readable and polling it again at once would
// spin until a file descriptor frees up.
constexpr int ACCEPT_BACKOFF_FIRST_MS = 10;
constexpr int ACCEPT_BACKOFF_MAX_MS = 1000;

std::optional<FileId> file_id(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// Whether a server listens on the socket `addr` names: a connection is
// taken, or queued for later, rather than refused.
bool socket_is_served(const sockaddr_un& addr)
{
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    } while (result != 0 && errno == EINTR);
    const bool served = result == 0 || errno == EAGAIN;
    ::close(fd);
    return served;
}

// Removes `path` only when it is still the file that was created there.
void remove_if_same(const QString& path, const std::optional<FileId>& created)
{
    if (created && file_id(path) == created)
        QFile::remove(path);
}

} // namespace

VhidServer::VhidServer(SimKeyboard& keyboard, QString dir)
    : keyboard_(keyboard), dir_(QFileInfo(dir).absoluteFilePath())
{
}

VhidServer::~VhidServer()
{
    stop();
}

HidDescriptor VhidServer::descriptor() const
{
    HidDescriptor desc = keyboard_.descriptor();
    desc.path = dir_.toUtf8();
    return desc;
}

void VhidServer::start()
{
    QDir dir(dir_);
    const QByteArray sock = QFile::encodeName(dir.filePath(SOCKET_FILE));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (static_cast<size_t>(sock.size()) >= sizeof(addr.sun_path))
        throw Error(QStringLiteral("socket path too long: %1").arg(QFile::decodeName(sock)));
    std::memcpy(addr.sun_path, sock.constData(), static_cast<size_t>(sock.size()));

    if (dir.exists()) {
        const QStringList leftovers =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : leftovers)
            if (name != DESCRIPTOR_FILE && name != SOCKET_FILE)
                throw Error(QStringLiteral("%1 exists and holds %2; give an empty or new folder").arg(dir_, name));
        // Taking the folder over would cut the device off from its clients,
        // and stopping either simulator would remove the other's socket.
        if (socket_is_served(addr))
            throw Error(QStringLiteral("%1 is served by another simulator; stop it or give another folder").arg(dir_));
        // Left behind by a simulator that was killed.
        QFile::remove(dir.filePath(DESCRIPTOR_FILE));
        QFile::remove(dir.filePath(SOCKET_FILE));
    } else if (!QDir().mkpath(dir_)) {
        throw Error(QStringLiteral("cannot create %1").arg(dir_));
    }
    started_ = true;

    listen_fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0)
        throw Error(QStringLiteral("socket: %1").arg(errno_text()));
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(listen_fd_, 16) != 0)
        throw Error(QStringLiteral("cannot listen on %1: %2").arg(QFile::decodeName(sock), errno_text()));
    // A device the user has no permission for, as a hidraw node without a
    // udev rule: its socket grants nobody anything.
    if (keyboard_.current_faults().open_error && ::chmod(sock.constData(), 0) != 0)
        throw Error(QStringLiteral("cannot take the permissions of %1: %2").arg(QFile::decodeName(sock), errno_text()));
    socket_id_ = file_id(dir.filePath(SOCKET_FILE));

    QFile file(dir.filePath(DESCRIPTOR_FILE + QStringLiteral(".tmp")));
    if (!file.open(QIODevice::WriteOnly) || file.write(hid_descriptor_to_json(descriptor())) < 0)
        throw Error(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(dir.filePath(DESCRIPTOR_FILE)).constData()) != 0)
        throw Error(QStringLiteral("cannot write %1: %2").arg(dir.filePath(DESCRIPTOR_FILE), errno_text()));
    descriptor_id_ = file_id(dir.filePath(DESCRIPTOR_FILE));
}

void VhidServer::serve_packet(int fd)
{
    char buffer[MAX_PACKET];
    const ssize_t n = ::recv(fd, buffer, MAX_PACKET, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        ::close(fd);
        std::erase(clients_, fd);
        return;
    }
    const QByteArray packet(buffer, static_cast<int>(n));
    wait_device_latency(keyboard_.current_faults().latency_ms);
    const std::optional<QByteArray> reply = keyboard_.receive(packet);
    // Nothing outside this process reads the device's request log, and a
    // simulator may serve for days: only the latest reports are kept.
    if (keyboard_.request_count() >= VHID_REQUEST_LOG_KEPT)
        keyboard_.clear_request_log();
    if (!reply)
        return;
    for (int client : clients_)
        ::send(client, reply->constData(), static_cast<size_t>(reply->size()), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void VhidServer::accept_client()
{
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
        clients_.push_back(client);
        accept_backoff_ms_ = 0;
        return;
    }
    // The client gave up, or another event took the connection first.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
        return;
    if (accept_backoff_ms_ == 0)
        qWarning("kelo-sim: cannot accept a connection on %s: %s; trying again later", qUtf8Printable(dir_),
                 qUtf8Printable(errno_text()));
    accept_backoff_ms_ =
        accept_backoff_ms_ == 0 ? ACCEPT_BACKOFF_FIRST_MS : std::min(accept_backoff_ms_ * 2, ACCEPT_BACKOFF_MAX_MS);
    accept_resume_.setRemainingTime(accept_backoff_ms_);
}

void VhidServer::run(int stop_fd)
{
    while (keyboard_.present()) {
        const bool backing_off = accept_backoff_ms_ > 0 && !accept_resume_.hasExpired();
        // While backing off, the listening socket is left out of the poll
        // (a negative descriptor is ignored) and the poll ends when the
        // back-off does.
        std::vector<pollfd> fds{{stop_fd, POLLIN, 0}, {backing_off ? -1 : listen_fd_, POLLIN, 0}};
        for (int client : clients_)
            fds.push_back({client, POLLIN, 0});
        const int timeout = backing_off ? static_cast<int>(std::max<qint64>(accept_resume_.remainingTime(), 1)) : -1;
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            throw Error(QStringLiteral("poll: %1").arg(errno_text()));
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN)
            accept_client();
        for (size_t i = 2; i < fds.size() && keyboard_.present(); ++i)
            if (fds[i].revents)
                serve_packet(fds[i].fd);
    }
}

void VhidServer::stop()
{
    for (int client : clients_)
        ::close(client);
    clients_.clear();
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
    if (!started_)
        return;
    started_ = false;
    // Only what this server created goes: a folder another simulator took
    // over after this one was gone keeps its files.
    QDir dir(dir_);
    remove_if_same(dir.filePath(DESCRIPTOR_FILE), descriptor_id_);
    QFile::remove(dir.filePath(DESCRIPTOR_FILE + QStringLiteral(".tmp")));
    remove_if_same(dir.filePath(SOCKET_FILE), socket_id_);
    QDir().rmdir(dir_);
}

} // namespace kelo::sim
