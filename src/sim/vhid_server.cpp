#include "sim/vhid_server.h"

#include "core/hid/descriptor_json.h"
#include "core/util/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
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
    if (dir.exists()) {
        const QStringList leftovers =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : leftovers)
            if (name != DESCRIPTOR_FILE && name != SOCKET_FILE)
                throw Error(QStringLiteral("%1 exists and holds %2; give an empty or new folder").arg(dir_, name));
        // Left behind by a simulator that was killed.
        QFile::remove(dir.filePath(DESCRIPTOR_FILE));
        QFile::remove(dir.filePath(SOCKET_FILE));
    } else if (!QDir().mkpath(dir_)) {
        throw Error(QStringLiteral("cannot create %1").arg(dir_));
    }
    started_ = true;

    const QByteArray sock = QFile::encodeName(dir.filePath(SOCKET_FILE));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (static_cast<size_t>(sock.size()) >= sizeof(addr.sun_path))
        throw Error(QStringLiteral("socket path too long: %1").arg(QFile::decodeName(sock)));
    std::memcpy(addr.sun_path, sock.constData(), static_cast<size_t>(sock.size()));
    listen_fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0)
        throw Error(QStringLiteral("socket: %1").arg(errno_text()));
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(listen_fd_, 16) != 0)
        throw Error(QStringLiteral("cannot listen on %1: %2").arg(QFile::decodeName(sock), errno_text()));

    QFile file(dir.filePath(DESCRIPTOR_FILE + QStringLiteral(".tmp")));
    if (!file.open(QIODevice::WriteOnly) || file.write(hid_descriptor_to_json(descriptor())) < 0)
        throw Error(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(dir.filePath(DESCRIPTOR_FILE)).constData()) != 0)
        throw Error(QStringLiteral("cannot write %1: %2").arg(dir.filePath(DESCRIPTOR_FILE), errno_text()));
}

void VhidServer::serve_packet(int fd)
{
    QByteArray packet(static_cast<int>(MAX_PACKET), '\0');
    const ssize_t n = ::recv(fd, packet.data(), MAX_PACKET, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        ::close(fd);
        std::erase(clients_, fd);
        return;
    }
    packet.truncate(static_cast<int>(n));
    if (const int latency = keyboard_.current_faults().latency_ms; latency > 0)
        QThread::msleep(static_cast<unsigned long>(latency));
    const std::optional<QByteArray> reply = keyboard_.receive(packet);
    if (!reply)
        return;
    for (int client : clients_)
        ::send(client, reply->constData(), static_cast<size_t>(reply->size()), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void VhidServer::run(int stop_fd)
{
    while (keyboard_.present()) {
        std::vector<pollfd> fds{{stop_fd, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        for (int client : clients_)
            fds.push_back({client, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            throw Error(QStringLiteral("poll: %1").arg(errno_text()));
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                clients_.push_back(client);
        }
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
    QDir dir(dir_);
    QFile::remove(dir.filePath(DESCRIPTOR_FILE));
    QFile::remove(dir.filePath(DESCRIPTOR_FILE + QStringLiteral(".tmp")));
    QFile::remove(dir.filePath(SOCKET_FILE));
    QDir().rmdir(dir_);
}

} // namespace kelo::sim
