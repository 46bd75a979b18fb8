/*
 * Stands in for the platform's HID layer, with replies scripted by a test or computed by a
 * simulated keyboard. Handles keep only their path and pass open, write, read and close on to the
 * backend, so the counts and written reports can still be read after a handle is gone. A write is
 * recorded and, on a served path, answered at once into that path's reply queue, which later reads
 * empty in order. One mutex guards all of this, and one condition variable carries both directions
 * of the enumeration gate.
 */
#include "support/fake_hid_backend.h"

#include "core/util/error.h"

#include <algorithm>
#include <chrono>

namespace kelo::test {

class FakeHidHandle : public HidHandle {
public:
    explicit FakeHidHandle(std::shared_ptr<FakeHidBackend> backend) : backend_(std::move(backend)) {}

    void open_path(const QByteArray& path) override
    {
        // Throws for a path set to fail, so path_ is set only once the open has succeeded.
        backend_->record_open(path);
        path_ = path;
    }
    int write(const QByteArray& data) override
    {
        backend_->record_write(path_, data);
        return static_cast<int>(data.size());
    }
    // The timeout is ignored: with no reply queued, the read returns empty at once. A reply longer
    // than `length` loses its tail, as the whole entry has already left the queue.
    QByteArray read(int length, int) override { return backend_->take_reply(path_).left(length); }
    void close() override { backend_->record_close(path_); }

private:
    std::shared_ptr<FakeHidBackend> backend_;
    QByteArray path_;
};

std::vector<HidDescriptor> FakeHidBackend::enumerate()
{
    std::unique_lock lock(mutex_);
    // Counted before the error check, so enumerations that throw count too.
    ++enumerations_;
    if (!enumerate_error_.isEmpty()) {
        throw OsError(enumerate_error_);
    }
    // Copied before the gate, so a device plugged or unplugged while this call is held does not
    // show in its result.
    std::vector<HidDescriptor> snapshot = devices_;
    if (gate_closed_) {
        blocked_ = true;
        // Wakes wait_until_blocked(), which waits on the same condition variable as the gate. The
        // wait below releases the mutex, so the test can go on changing the list and open the
        // gate.
        gate_changed_.notify_all();
        gate_changed_.wait(lock, [this] { return !gate_closed_; });
        blocked_ = false;
    }
    return snapshot;
}

std::unique_ptr<HidHandle> FakeHidBackend::device()
{
    return std::make_unique<FakeHidHandle>(shared_from_this());
}

void FakeHidBackend::set_devices(std::vector<HidDescriptor> devices)
{
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
}

void FakeHidBackend::plug(HidDescriptor desc)
{
    std::lock_guard lock(mutex_);
    devices_.push_back(std::move(desc));
}

void FakeHidBackend::unplug(const QByteArray& path)
{
    std::lock_guard lock(mutex_);
    // Only the list changes: open handles, queued replies and counts of the path stay as they are.
    std::erase_if(devices_, [&](const HidDescriptor& d) { return d.path == path; });
}

void FakeHidBackend::fail_open(const QByteArray& path, int times)
{
    std::lock_guard lock(mutex_);
    // Replaces what was left of an earlier count; 0 lets the path open again.
    failing_opens_[path] = times;
}

void FakeHidBackend::fail_enumerate(const QString& message)
{
    std::lock_guard lock(mutex_);
    // Stays in force for later enumerations until an empty message is set.
    enumerate_error_ = message;
}

void FakeHidBackend::queue_reply(const QByteArray& path, const QByteArray& reply)
{
    std::lock_guard lock(mutex_);
    replies_[path].append(reply);
}

int FakeHidBackend::open_attempts(const QByteArray& path) const
{
    std::lock_guard lock(mutex_);
    const auto it = open_attempts_.find(path);
    return it == open_attempts_.end() ? 0 : it->second;
}

int FakeHidBackend::successful_opens(const QByteArray& path) const
{
    std::lock_guard lock(mutex_);
    const auto it = successful_opens_.find(path);
    return it == successful_opens_.end() ? 0 : it->second;
}

int FakeHidBackend::closes(const QByteArray& path) const
{
    std::lock_guard lock(mutex_);
    const auto it = closes_.find(path);
    return it == closes_.end() ? 0 : it->second;
}

int FakeHidBackend::enumerations() const
{
    std::lock_guard lock(mutex_);
    return enumerations_;
}

QList<QByteArray> FakeHidBackend::writes(const QByteArray& path) const
{
    std::lock_guard lock(mutex_);
    const auto it = writes_.find(path);
    return it == writes_.end() ? QList<QByteArray>() : it->second;
}

void FakeHidBackend::close_gate()
{
    std::lock_guard lock(mutex_);
    gate_closed_ = true;
}

void FakeHidBackend::open_gate()
{
    std::lock_guard lock(mutex_);
    gate_closed_ = false;
    gate_changed_.notify_all();
}

bool FakeHidBackend::wait_until_blocked(int timeout_ms)
{
    std::unique_lock lock(mutex_);
    // True at once if an enumeration is already held, false when the time runs out first.
    return gate_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return blocked_; });
}

void FakeHidBackend::record_open(const QByteArray& path)
{
    std::lock_guard lock(mutex_);
    ++open_attempts_[path];
    auto failing = failing_opens_.find(path);
    // A positive count goes down with each refusal, a negative one never changes. With 2, two
    // opens throw (2 to 1, 1 to 0) and the third succeeds; all three count as attempts.
    if (failing != failing_opens_.end() && failing->second != 0) {
        if (failing->second > 0) {
            --failing->second;
        }
        throw OsError(QStringLiteral("open failed"));
    }
    ++successful_opens_[path];
}

void FakeHidBackend::record_close(const QByteArray& path)
{
    std::lock_guard lock(mutex_);
    ++closes_[path];
}

void FakeHidBackend::record_write(const QByteArray& path, const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    writes_[path].append(data);
    const auto served = served_.find(path);
    if (served != served_.end()) {
        // The reply is queued before the write returns, so a read right after it finds it, behind
        // any replies queued earlier.
        if (std::optional<QByteArray> reply = served->second->receive(data)) {
            replies_[path].append(*reply);
        }
    }
}

void FakeHidBackend::serve(const QByteArray& path, std::shared_ptr<sim::SimKeyboard> keyboard)
{
    std::lock_guard lock(mutex_);
    served_[path] = std::move(keyboard);
}

QByteArray FakeHidBackend::take_reply(const QByteArray& path)
{
    std::lock_guard lock(mutex_);
    auto& queue = replies_[path];
    return queue.isEmpty() ? QByteArray() : queue.takeFirst();
}

ScopedHidBackend::ScopedHidBackend(std::shared_ptr<HidBackend> backend)
{
    set_hid_backend(std::move(backend));
}

ScopedHidBackend::~ScopedHidBackend()
{
    // Clears the backend instead of restoring an earlier one, so scopes do not nest.
    set_hid_backend(nullptr);
}

HidDescriptor make_desc(const QByteArray& path, uint16_t vid, uint16_t pid, const QString& serial,
                        const QString& manufacturer, const QString& product, uint16_t usage_page, uint16_t usage)
{
    HidDescriptor desc;
    desc.path = path;
    desc.vendor_id = vid;
    desc.product_id = pid;
    desc.serial_number = serial;
    desc.manufacturer_string = manufacturer;
    desc.product_string = product;
    desc.usage_page = usage_page;
    desc.usage = usage;
    return desc;
}

} // namespace kelo::test
