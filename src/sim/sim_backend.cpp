#include "sim/sim_backend.h"

#include "core/hid/device_gone.h"
#include "core/hid/input_queue.h"
#include "core/util/error.h"
#include "sim/device_latency.h"

#include <chrono>
#include <condition_variable>
#include <deque>

namespace kelo::sim {

namespace {

// The input queue of one open handle.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<QByteArray> reports;
    // Set once and never cleared: a handle whose device went must open a path again, which gives
    // it a new inbox.
    bool closed = false;

    void push(const QByteArray& report)
    {
        {
            std::lock_guard lock(mutex);
            reports.push_back(report);
        }
        arrived.notify_all();
    }

    // Leaves the queued reports in place and wakes a blocked reader, which would otherwise sleep
    // through the device's departure.
    void close()
    {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        arrived.notify_all();
    }
};

// Picks each `every`-th call, with counts starting at 1: for 3 that is calls 3, 6 and 9. Zero or
// less turns the fault off and also keeps the remainder from dividing by zero.
bool due(uint64_t count, int every)
{
    return every > 0 && count % static_cast<uint64_t>(every) == 0;
}

} // namespace

struct SimBackend::Registry {
    struct Slot {
        std::shared_ptr<SimKeyboard> keyboard;
        // Weak, so that the handle alone owns its inbox; an entry whose handle is gone fails to
        // lock and is skipped.
        std::vector<std::weak_ptr<Inbox>> inboxes;
        // Both counters belong to the device, so several handles on it advance the same count and
        // share the periodic faults.
        uint64_t writes = 0;
        uint64_t reads = 0;
    };

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> devices;
    // Keeps every keyboard alive after it has left `devices`.
    std::vector<std::shared_ptr<SimKeyboard>> history;

    // Caller holds `mutex`. Paths are unique among `devices`, because both ways of adding a slot
    // check here first.
    std::shared_ptr<Slot> find(const QByteArray& path) const
    {
        for (const auto& slot : devices)
            if (slot->keyboard->options().path == path)
                return slot;
        return nullptr;
    }

    // Closes every handle of a device that is gone. Caller holds `mutex`.
    static void disconnect(Slot& slot)
    {
        for (const auto& weak : slot.inboxes)
            if (auto inbox = weak.lock())
                inbox->close();
        slot.inboxes.clear();
    }
};

namespace {

using Registry = SimBackend::Registry;

class SimHandle : public HidHandle, public InputQueue {
public:
    explicit SimHandle(std::shared_ptr<Registry> registry) : registry_(std::move(registry)) {}
    ~SimHandle() override { close(); }

    void open_path(const QByteArray& path) override
    {
        // Must come before the lock, since close() takes the same mutex. It also means that a
        // failed open leaves the handle closed, even if it was open on another device before.
        close();
        std::lock_guard lock(registry_->mutex);
        auto slot = registry_->find(path);
        if (!slot || !slot->keyboard->present())
            throw OsError(QStringLiteral("no such device: %1").arg(QString::fromUtf8(path)));
        const SimFaults faults = slot->keyboard->current_faults();
        if (faults.open_error)
            throw OsError(*faults.open_error);
        inbox_ = std::make_shared<Inbox>();
        slot->inboxes.push_back(inbox_);
        slot_ = slot;
    }

    int write(const QByteArray& data) override
    {
        if (!slot_)
            throw OsError("not open");
        const SimFaults faults = slot_->keyboard->current_faults();
        // The wait happens before the registry is locked, so a slow device does not hold up the
        // other handles and devices.
        wait_device_latency(faults.latency_ms);

        std::lock_guard lock(registry_->mutex);
        // The inbox is checked as well because the same keyboard may be plugged in again: it is
        // then present, but under a new slot, and this old handle must stay dead.
        if (!slot_->keyboard->present() || inbox_closed())
            return -1;
        // A write that fails here never reaches the keyboard and is not counted in `writes`.
        if (const std::optional<int> result = slot_->keyboard->host_write_fault(data))
            return *result;
        const std::optional<QByteArray> reply = slot_->keyboard->receive(data);
        if (reply) {
            for (const auto& weak : slot_->inboxes)
                if (auto inbox = weak.lock())
                    inbox->push(*reply);
        }
        // Handling the report may have made the keyboard leave. Its last reply is already queued
        // by now, so readers get it before the disconnection.
        if (!slot_->keyboard->present()) {
            Registry::disconnect(*slot_);
            // The old slot has to go before the successor is plugged: a device that vanished comes
            // back under the same path, and would be turned away as a duplicate.
            std::erase(registry_->devices, slot_);
            plug_successor(*slot_->keyboard);
        }
        // A short write is only reported: the keyboard has already handled the whole report and
        // its reply is queued.
        return due(++slot_->writes, faults.short_write_every) ? data.size() - 1 : data.size();
    }

    QByteArray read(int length, int timeout_ms) override
    {
        if (!slot_)
            throw OsError("not open");
        {
            // The registry is released before the wait below; a reader holding it would block the
            // very write that brings its reply. A simulated error leaves the queued reports
            // untouched.
            std::lock_guard lock(registry_->mutex);
            if (due(++slot_->reads, slot_->keyboard->current_faults().read_error_every))
                throw OsError("simulated read error");
        }
        std::unique_lock lock(inbox_->mutex);
        const auto ready = [this] { return !inbox_->reports.empty() || inbox_->closed; };
        // A timeout of zero or less waits without limit, until a report arrives or the device
        // goes.
        if (timeout_ms > 0)
            inbox_->arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
        else
            inbox_->arrived.wait(lock, ready);
        // Reports come before the closed flag, so nothing sent before the device left is lost. A
        // report longer than `length` is cut and its rest dropped.
        if (!inbox_->reports.empty()) {
            QByteArray report = inbox_->reports.front();
            inbox_->reports.pop_front();
            return report.left(length);
        }
        if (inbox_->closed)
            throw DeviceGoneError("device disconnected");
        // Neither a report nor a closed inbox: the timeout ran out.
        return {};
    }

    // Never waits, and does not count towards the periodic read errors.
    QByteArray read_pending(int length) override
    {
        if (!slot_)
            throw OsError("not open");
        std::lock_guard lock(inbox_->mutex);
        // Once the replies sent before the device went are taken, the
        // handle is done for: the transport stops asking.
        if (inbox_->reports.empty() && inbox_->closed)
            throw DeviceGoneError("device disconnected");
        if (inbox_->reports.empty())
            return {};
        QByteArray report = inbox_->reports.front();
        inbox_->reports.pop_front();
        return report.left(length);
    }

    void close() override
    {
        if (!slot_)
            return;
        std::lock_guard lock(registry_->mutex);
        // Drops this handle's inbox from the slot, along with entries whose handles no longer
        // exist. After a disconnection the list is already empty and this does nothing.
        std::erase_if(slot_->inboxes, [this](const std::weak_ptr<Inbox>& weak) {
            auto inbox = weak.lock();
            return !inbox || inbox == inbox_;
        });
        slot_.reset();
        inbox_.reset();
    }

private:
    // A device that left by restarting (into its bootloader, out of it, or
    // after vanishing mid-transfer) is followed by what it restarts as. Caller
    // holds the registry's mutex.
    void plug_successor(const SimKeyboard& keyboard)
    {
        auto next = keyboard.successor();
        // A path taken in the meantime wins, and the successor is dropped.
        if (!next || registry_->find(next->options().path))
            return;
        auto slot = std::make_shared<Registry::Slot>();
        slot->keyboard = next;
        registry_->devices.push_back(std::move(slot));
        registry_->history.push_back(std::move(next));
    }

    bool inbox_closed()
    {
        std::lock_guard lock(inbox_->mutex);
        return inbox_->closed;
    }

    std::shared_ptr<Registry> registry_;
    std::shared_ptr<Registry::Slot> slot_;
    std::shared_ptr<Inbox> inbox_;
};

} // namespace

SimBackend::SimBackend() : registry_(std::make_shared<Registry>())
{
}

SimBackend::~SimBackend() = default;

std::shared_ptr<SimKeyboard> SimBackend::plug(std::shared_ptr<SimKeyboard> keyboard)
{
    std::lock_guard lock(registry_->mutex);
    const QByteArray path = keyboard->options().path;
    if (registry_->find(path))
        throw Error(QStringLiteral("a simulated device is already plugged at %1").arg(QString::fromUtf8(path)));
    // Lets a keyboard that was unplugged before be plugged in again.
    keyboard->set_present(true);
    auto slot = std::make_shared<Registry::Slot>();
    slot->keyboard = keyboard;
    registry_->devices.push_back(std::move(slot));
    registry_->history.push_back(keyboard);
    return keyboard;
}

std::shared_ptr<SimKeyboard> SimBackend::plug(SimOptions options)
{
    return plug(std::make_shared<SimKeyboard>(std::move(options)));
}

void SimBackend::unplug(const QByteArray& path)
{
    std::lock_guard lock(registry_->mutex);
    auto slot = registry_->find(path);
    if (!slot)
        return;
    // The slot held here stays valid through the erase below. Unplugging by hand brings no
    // successor.
    slot->keyboard->set_present(false);
    Registry::disconnect(*slot);
    std::erase(registry_->devices, slot);
}

std::shared_ptr<SimKeyboard> SimBackend::keyboard(const QByteArray& path) const
{
    std::lock_guard lock(registry_->mutex);
    auto slot = registry_->find(path);
    return slot ? slot->keyboard : nullptr;
}

std::vector<std::shared_ptr<SimKeyboard>> SimBackend::history() const
{
    std::lock_guard lock(registry_->mutex);
    return registry_->history;
}

std::vector<HidDescriptor> SimBackend::enumerate()
{
    std::lock_guard lock(registry_->mutex);
    std::vector<HidDescriptor> out;
    for (const auto& slot : registry_->devices)
        if (slot->keyboard->present()) {
            HidDescriptor desc = slot->keyboard->descriptor();
            // Every device plugged is kept in the history, so its address
            // names this appearance alone.
            desc.instance = QByteArray::number(reinterpret_cast<quintptr>(slot->keyboard.get()), 16);
            out.push_back(std::move(desc));
        }
    return out;
}

std::unique_ptr<HidHandle> SimBackend::device()
{
    // The handle shares the registry, so it may outlive the backend. It starts closed and needs
    // open_path() first.
    return std::make_unique<SimHandle>(registry_);
}

} // namespace kelo::sim
