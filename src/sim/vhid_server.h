#pragma once

#include "sim/sim_keyboard.h"

#include <QString>

#include <vector>

namespace kelo::sim {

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
    // server's own files), binds the socket and writes the descriptor last,
    // so a folder with a descriptor is always ready. Throws kelo::Error.
    void start();

    // Serves until `stop_fd` becomes readable or the device vanishes.
    void run(int stop_fd);

    // Removes what start() created: the descriptor first, then the socket,
    // then the folder. Done by the destructor too.
    void stop();

    // The descriptor as written.
    HidDescriptor descriptor() const;

private:
    void serve_packet(int fd);

    SimKeyboard& keyboard_;
    QString dir_;
    int listen_fd_ = -1;
    std::vector<int> clients_;
    bool started_ = false;
};

} // namespace kelo::sim
