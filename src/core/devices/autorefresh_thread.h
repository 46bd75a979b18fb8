#pragma once

#include "core/devices/device_list.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <chrono>
#include <memory>
#include <optional>

namespace kelo {

// Runs discovery in the background and reports the device list whenever the
// set of device paths changed. It also holds the definitions that change what
// discovery finds: the VIA definition collection, a hand-loaded definition
// and the dummy keyboard's definition.
//
// Every field is guarded by one recursive mutex. A list is emitted while the
// mutex is held: from the GUI thread the receiver runs inside it (opening a
// keyboard, which calls set_device on the same thread, hence recursive); from
// the refresh thread the signal is queued.
class AutorefreshThread : public QThread {
    Q_OBJECT

public:
    // Discovery runs every `poll_interval` while the thread runs.
    explicit AutorefreshThread(std::chrono::milliseconds poll_interval = std::chrono::seconds(1),
                               QObject* parent = nullptr);
    // Stops the thread and waits for it.
    ~AutorefreshThread() override;

    // Starts polling. The web build's variant starts nothing.
    virtual void start();
    // Asks the body to end at its next pause, which it cuts short. Discovery
    // under way finishes first.
    void request_stop();

    // One refresh, on the calling thread. Nothing happens while locked, and a
    // result that arrives once locked is dropped. The list is reported when
    // the set of paths changed or `hard` is set; `changed` tells whether the
    // selected device must be reopened (hard, or its path is gone).
    void update(bool quiet = true, bool hard = false);

    // Not counted: one unlock ends any number of locks.
    void lock();
    void unlock();

    // Each parses `data` as JSON and raises an error with the parser's message
    // when it is not; the previous state then stays.
    // The VIA definition collection: an object with a "definitions" object.
    // Takes effect at the next refresh.
    void load_via_stack(const QByteArray& data);
    // A VIA definition loaded by hand. Stores the document, then the vendor
    // id, then the product id ("vendorId"/"productId", hexadecimal text with
    // or without "0x"); a failing step raises and leaves what follows it
    // unchanged. Refreshes quietly afterwards.
    void sideload_via_json(const QByteArray& data);
    // The dummy keyboard's definition: sets both sideload ids to 0, so the
    // dummy keyboard is listed from now on. Refreshes quietly afterwards.
    void load_dummy(const QByteArray& data);
    // The entry the GUI thread selected.
    void set_device(std::shared_ptr<KeloDevice> device);

    // Snapshots, taken under the mutex.
    DeviceList devices() const;
    // The keyboards the last refresh found but could not open.
    BlockedList blocked() const;
    std::shared_ptr<KeloDevice> current_device() const;
    bool locked() const;
    std::shared_ptr<const nlohmann::ordered_json> sideload_json() const;
    int sideload_vid() const;
    int sideload_pid() const;
    std::shared_ptr<const nlohmann::ordered_json> via_stack_json() const;
    // The collection's definition for a VIA identifier, if it has one.
    std::optional<nlohmann::ordered_json> via_definition(const QString& via_id) const;
    // The definition a listed device opens with: the hand-loaded (or dummy)
    // definition for a sideloaded entry, the collection's for a VIA keyboard,
    // and none (the keyboard hands out its own) otherwise. Throws
    // kelo::Error when the collection no longer has the keyboard.
    std::optional<nlohmann::ordered_json> definition_for(const KeloDevice& device) const;

signals:
    void devices_updated(kelo::DeviceList devices, bool changed);
    // The keyboards that cannot be opened changed (or a hard refresh ran);
    // emitted before the device list of the same refresh.
    void blocked_updated(kelo::BlockedList blocked);
    // The body ended on an error: "<type>: <message>".
    void thread_failed(QString text);

protected:
    // Catches whatever ends the body and reports it through thread_failed:
    // nothing may escape a thread's run().
    void run() final;
    // Forever: a quiet refresh, then a pause of the poll interval.
    virtual void body();
    // Waits up to `timeout` or until a stop is requested; true when stopping.
    bool wait_for_stop(std::chrono::milliseconds timeout);
    bool stop_requested() const;

private:
    mutable QRecursiveMutex mutex_;
    std::shared_ptr<KeloDevice> current_device_;
    DeviceList devices_;
    BlockedList blocked_;
    bool locked_ = false;
    // Documents are replaced, never changed in place, so a refresh can use a
    // snapshot without copying them.
    std::shared_ptr<const nlohmann::ordered_json> sideload_json_;
    int sideload_vid_ = -1;
    int sideload_pid_ = -1;
    std::shared_ptr<const nlohmann::ordered_json> via_stack_json_;

    const std::chrono::milliseconds poll_interval_;
    mutable QMutex stop_mutex_;
    QWaitCondition stop_condition_;
    bool stop_requested_ = false;
};

// Text of an error that ended a background body: "<type>: <message>".
QString describe_exception(std::exception_ptr error);

} // namespace kelo
