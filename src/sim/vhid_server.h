#pragma once

#include "sim/sim_keyboard.h"

#include <QDeadlineTimer>
#include <QString>

#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace kelo::sim {

// Reports of the device's request log a server keeps at most; the log is
// emptied when it reaches this many.
inline constexpr uint64_t VHID_REQUEST_LOG_KEPT = 1024;

// Device and inode of a file, to tell the file one created from another
// put at the same path later.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// Serves one simulated device over the virtual HID folder contract: the
// folder holds "descriptor.json" (with the folder's absolute path as `path`)
// and the SOCK_SEQPACKET socket "sock"; every packet received is one report,
// every reply goes out as one packet to every connected client, as hidraw
// hands each input report to every open handle. Clients may connect, close
// and reconnect at will.
class VhidServer {
public:
    VhidServer(SimKeyboard& keyboard, QString dir);
    ~VhidServer();
    VhidServer(const VhidServer&) = delete;
    VhidServer& operator=(const VhidServer&) = delete;

    // Creates the folder (refusing a folder that holds anything but the
    // server's own files, or whose socket another server still listens on),
    // binds the socket and writes the descriptor last, so a folder with a
    // descriptor is always ready. Throws kelo::Error.
    void start();

    // Serves until `stop_fd` becomes readable or the device vanishes. When a
    // connection cannot be accepted (no file descriptor left), accepting
    // rests for a growing while instead of being retried at once.
    void run(int stop_fd);

    // Removes what start() created: the descriptor first, then the socket,
    // then the folder; files another server has put there since are left.
    // Done by the destructor too.
    void stop();

    // The descriptor as written.
    HidDescriptor descriptor() const;

private:
    void serve_packet(int fd);
    void accept_client();

    SimKeyboard& keyboard_;
    QString dir_;
    int listen_fd_ = -1;
    std::vector<int> clients_;
    bool started_ = false;
    // Identity of the socket and descriptor this server created.
    std::optional<FileId> socket_id_;
    std::optional<FileId> descriptor_id_;
    // After a failed accept, the listening socket rests until accept_resume_;
    // 0 while accepts succeed.
    int accept_backoff_ms_ = 0;
    QDeadlineTimer accept_resume_;
};

} // namespace kelo::sim
