#pragma once

#include "core/hid/hid_backend.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

namespace kelo {

// Length of every request and reply of the keyboard protocol. A write is the
// report id 0 followed by MSG_LEN bytes.
inline constexpr int MSG_LEN = 32;

// Fixed length of a bootloader frame.
inline constexpr int KEBL_FRAME_LEN = 64;

// Usage page and usage of a keyboard's raw HID interface.
inline constexpr uint16_t RAWHID_USAGE_PAGE = 0xFF60;
inline constexpr uint16_t RAWHID_USAGE = 0x61;

// How long the transport waits. Process-wide; the defaults are the production
// values, tests shorten them or replace the pause to count it.
struct TransportTiming {
    // How long one attempt waits for the reply.
    int read_timeout_ms = 500;
    // Pause before every attempt but the first.
    int retry_pause_ms = 500;
    // Carries out a pause of the given length; empty means sleeping the
    // calling thread.
    std::function<void(int ms)> pause;
};

TransportTiming transport_timing();
void set_transport_timing(TransportTiming timing);

// Installs a timing for the life of the object and puts the previous one back.
class ScopedTransportTiming {
public:
    explicit ScopedTransportTiming(TransportTiming timing);
    ~ScopedTransportTiming();
    ScopedTransportTiming(const ScopedTransportTiming&) = delete;
    ScopedTransportTiming& operator=(const ScopedTransportTiming&) = delete;

private:
    TransportTiming previous_;
};

// Sends one request of at most MSG_LEN bytes (zero-filled to MSG_LEN) on the
// open handle and returns the next input report, trying `retries` times.
// Throws Error "message must be less than 32 bytes" before writing anything
// when the request is too long, and Error "failed to communicate with the
// device" when no attempt got a reply (short write, no reply within the read
// time-out, or an OsError from the handle).
QByteArray hid_send(HidHandle& dev, const QByteArray& msg, int retries = 1);

// True when the descriptor is a usable raw HID interface: the raw HID usage
// page and usage, and on Linux a path that can be opened (opened through
// hid()->device() and closed again). Logs why an interface was refused unless
// `quiet`.
bool is_rawhid(const HidDescriptor& desc, bool quiet);

// The same test, telling a raw HID interface that is there but cannot be
// opened (its open error in `open_error`) from one of another usage.
enum class RawHidCheck { Usable, OtherUsage, CannotOpen };
RawHidCheck check_rawhid(const HidDescriptor& desc, bool quiet, QString* open_error = nullptr);

// Consecutive slices of `size` bytes (the last one holds the rest); nothing
// for empty data.
std::vector<QByteArray> chunks(const QByteArray& data, int size);

// `msg` zero-filled to exactly KEBL_FRAME_LEN bytes; throws Error "kebl
// message too long" when it is longer.
QByteArray pad_for_kebl(const QByteArray& msg);

} // namespace kelo
