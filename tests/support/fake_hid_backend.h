#pragma once

#include "core/hid/hid_backend.h"
#include "sim/sim_keyboard.h"

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kelo::test {

// A HID backend for discovery and refresh tests: a list of descriptors the
// test changes at will (plug, unplug), paths that refuse to open, and an
// enumeration that can be held at a gate so a test decides exactly when a
// discovery under way finishes. Thread-safe: the refresh thread enumerates
// while the test changes the list.
// Made with std::make_shared: its handles share it, as they record into it.
class FakeHidBackend : public HidBackend, public std::enable_shared_from_this<FakeHidBackend> {
public:
    std::vector<HidDescriptor> enumerate() override;
    std::unique_ptr<HidHandle> device() override;

    void set_devices(std::vector<HidDescriptor> devices);
    void plug(HidDescriptor desc);
    void unplug(const QByteArray& path);

    // Opening `path` fails with an OsError the next `times` attempts (-1:
    // always).
    void fail_open(const QByteArray& path, int times = -1);
    // Makes enumerate() itself throw an OsError with this text.
    void fail_enumerate(const QString& message);
    // Reply the next read on a handle of `path` returns (consumed by it).
    void queue_reply(const QByteArray& path, const QByteArray& reply);
    // Lets a simulated keyboard answer every report written to `path`, so
    // that opening a keyboard entry there can load it.
    void serve(const QByteArray& path, std::shared_ptr<sim::SimKeyboard> keyboard);

    int open_attempts(const QByteArray& path) const;
    int successful_opens(const QByteArray& path) const;
    int closes(const QByteArray& path) const;
    int enumerations() const;
    // Every report written, per path.
    QList<QByteArray> writes(const QByteArray& path) const;

    // While closed, enumerate() blocks after taking its snapshot, until
    // open_gate(). wait_until_blocked() returns once an enumeration waits.
    void close_gate();
    void open_gate();
    bool wait_until_blocked(int timeout_ms);

private:
    friend class FakeHidHandle;
    void record_open(const QByteArray& path);
    void record_close(const QByteArray& path);
    void record_write(const QByteArray& path, const QByteArray& data);
    QByteArray take_reply(const QByteArray& path);

    mutable std::mutex mutex_;
    std::condition_variable gate_changed_;
    std::vector<HidDescriptor> devices_;
    std::map<QByteArray, int> failing_opens_;
    std::map<QByteArray, int> open_attempts_;
    std::map<QByteArray, int> successful_opens_;
    std::map<QByteArray, int> closes_;
    std::map<QByteArray, QList<QByteArray>> writes_;
    std::map<QByteArray, QList<QByteArray>> replies_;
    std::map<QByteArray, std::shared_ptr<sim::SimKeyboard>> served_;
    QString enumerate_error_;
    int enumerations_ = 0;
    bool gate_closed_ = false;
    bool blocked_ = false;
};

// Installs a backend for the life of the object; the next hid() afterwards
// chooses the platform's again.
class ScopedHidBackend {
public:
    explicit ScopedHidBackend(std::shared_ptr<HidBackend> backend);
    ~ScopedHidBackend();
    ScopedHidBackend(const ScopedHidBackend&) = delete;
    ScopedHidBackend& operator=(const ScopedHidBackend&) = delete;
};

// A raw HID interface of a product keyboard, unless the caller changes it.
HidDescriptor make_desc(const QByteArray& path, uint16_t vid, uint16_t pid, const QString& serial,
                        const QString& manufacturer = QStringLiteral("Maker"),
                        const QString& product = QStringLiteral("Board"), uint16_t usage_page = 0xFF60,
                        uint16_t usage = 0x61);

} // namespace kelo::test
