#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kelo {

// One HID interface as enumeration reports it.
struct HidDescriptor {
    QByteArray path;
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    QString serial_number;
    QString manufacturer_string;
    QString product_string;
    uint16_t usage_page = 0;
    uint16_t usage = 0;
    // Tells this appearance of the device from an earlier one at the same
    // path (a replug that the system gave the same path); empty where the
    // backend cannot tell.
    QByteArray instance;
};

// The path and the instance: equal for the same device between two
// enumerations, different once another device (or the same one plugged in
// again) took its path.
QByteArray device_identity(const HidDescriptor& desc);

// The instance of a device node or socket at `path`: its inode and the time
// it was made; empty when it cannot be read.
QByteArray file_instance(const QByteArray& path);

// An interface handle, created closed. Every failure of the operating system
// is thrown as OsError.
class HidHandle {
public:
    virtual ~HidHandle() = default;

    // Opens the interface; throws OsError when it cannot.
    virtual void open_path(const QByteArray& path) = 0;
    // Sends one output report (first byte the report id). Returns the number
    // of bytes written, negative on failure.
    virtual int write(const QByteArray& data) = 0;
    // Next input report, at most `length` bytes; empty when nothing arrived
    // within `timeout_ms`. A timeout of 0 waits until a report arrives.
    virtual QByteArray read(int length, int timeout_ms) = 0;
    virtual void close() = 0;

    // The HID path whose advisory lock (DeviceLock) guards the exchanges on
    // this handle; empty for handles no other program can reach.
    const QByteArray& lock_path() const { return lock_path_; }
    void set_lock_path(const QByteArray& path) { lock_path_ = path; }

private:
    QByteArray lock_path_;
};

// The seam between the program and the devices: real hidapi, the virtual
// folder contract, or the web host channel.
class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual std::vector<HidDescriptor> enumerate() = 0;
    virtual std::unique_ptr<HidHandle> device() = 0;
    // What names the device at `path` for the lock all programs take on it
    // (DeviceLock): the path itself for the system's devices; empty for
    // devices no other program can reach.
    virtual QByteArray lock_key(const QByteArray& path) { return path; }
};

// The backend in use. Chosen once on first use: the virtual backend when
// KELO_VHID_DIR is set, else the platform's (hidapi, or the web host channel
// in the web build). The caller shares it for as long as it holds the
// pointer, so a backend replaced while a thread enumerates or opens through
// it lives until that thread lets go.
std::shared_ptr<HidBackend> hid();

// Replaces the backend in use (tests, and the web host channel). A null
// backend makes the next hid() choose again. Handles already made stay
// usable: none of the backends' handles needs its backend.
// With KELO_HID_TRACE set, every backend is wrapped so that its reports are
// logged.
void set_hid_backend(std::shared_ptr<HidBackend> backend);

} // namespace kelo
