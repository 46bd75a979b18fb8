#pragma once

#include "core/devices/autorefresh_thread.h"

#include <QObject>

#include <memory>

namespace kelo {

// Keeps the device list current for the main window, on the GUI thread: owns
// the refresh thread, the last delivered list and the selected entry.
class Autorefresh : public QObject {
    Q_OBJECT

public:
    // Picks the refresh thread for the platform and starts it.
    explicit Autorefresh(QObject* parent = nullptr);
    // Uses (and starts) the given thread; lets tests choose the poll interval.
    explicit Autorefresh(std::unique_ptr<AutorefreshThread> thread, QObject* parent = nullptr);
    // Stops the refresh thread and waits for it.
    ~Autorefresh() override;

    // One refresh on the calling thread (see AutorefreshThread::update).
    void update(bool quiet = true, bool hard = false);
    // Closes the current device, selects the entry at `index` of the last
    // delivered list (none when negative) and opens it with its definition:
    // the hand-loaded or dummy definition for a sideloaded entry, the
    // collection's definition for a VIA entry, else none. If opening raises,
    // the new entry stays current and the refresh thread is not told.
    void select_device(int index);

    void load_via_stack(const QByteArray& data);
    void sideload_via_json(const QByteArray& data);
    void load_dummy(const QByteArray& data);

    // Stops or resumes list updates (see AutorefreshThread::lock).
    void _lock();
    void _unlock();

    const DeviceList& devices() const { return devices_; }
    // The keyboards last found that cannot be opened.
    const BlockedList& blocked() const { return blocked_; }
    const std::shared_ptr<KeloDevice>& current_device() const { return current_device_; }
    AutorefreshThread& thread() { return *thread_; }

signals:
    void devices_updated(kelo::DeviceList devices, bool changed);
    void blocked_updated(kelo::BlockedList blocked);
    // The refresh thread ended on an error ("<type>: <message>"); the list
    // is refreshed only on request from then on.
    void thread_failed(QString text);

private:
    void on_devices_updated(const kelo::DeviceList& devices, bool changed);

    DeviceList devices_;
    BlockedList blocked_;
    std::shared_ptr<KeloDevice> current_device_;
    std::unique_ptr<AutorefreshThread> thread_;
};

// The refresh thread for this platform: notification driven on Windows, none
// in the web build, polling elsewhere.
std::unique_ptr<AutorefreshThread> make_autorefresh_thread();

} // namespace kelo
