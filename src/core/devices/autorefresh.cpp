#include "core/devices/autorefresh.h"

#include "core/devices/autorefresh_thread_web.h"
#include "core/devices/autorefresh_thread_win.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

namespace kelo {

// Decided at compile time, so callers see only the base class.
std::unique_ptr<AutorefreshThread> make_autorefresh_thread()
{
#if defined(Q_OS_WASM) || defined(__EMSCRIPTEN__)
    return std::make_unique<AutorefreshThreadWeb>();
#elif defined(Q_OS_WIN)
    return std::make_unique<AutorefreshThreadWin>();
#else
    return std::make_unique<AutorefreshThread>();
#endif
}

Autorefresh::Autorefresh(QObject* parent) : Autorefresh(make_autorefresh_thread(), parent)
{
}

Autorefresh::Autorefresh(std::unique_ptr<AutorefreshThread> thread, QObject* parent)
    : QObject(parent), thread_(std::move(thread))
{
    // Queued when the refresh thread emits, direct when the GUI thread does.
    connect(thread_.get(), &AutorefreshThread::devices_updated, this, &Autorefresh::on_devices_updated);
    connect(thread_.get(), &AutorefreshThread::thread_failed, this, &Autorefresh::thread_failed);
    connect(thread_.get(), &AutorefreshThread::blocked_updated, this, [this](const BlockedList&) {
        // A list queued by the refresh thread may be older than the one
        // it holds now (see on_devices_updated): the newest one is taken.
        blocked_ = thread_->blocked();
        emit blocked_updated(blocked_);
    });
    thread_->start();
}

Autorefresh::~Autorefresh()
{
    // The thread must have ended before the members it reports to are destroyed.
    thread_->request_stop();
    thread_->wait();
}

void Autorefresh::update(bool quiet, bool hard)
{
    thread_->update(quiet, hard);
}

void Autorefresh::select_device(int index)
{
    // The old device is closed before the index is checked, so an index beyond the list throws
    // with nothing selected.
    if (current_device_) {
        current_device_->close();
    }
    current_device_.reset();
    if (index >= 0) {
        if (static_cast<size_t>(index) >= devices_.size()) {
            throw Error(QStringLiteral("no device at index %1").arg(index));
        }
        current_device_ = devices_[static_cast<size_t>(index)];
    }
    if (current_device_) {
        current_device_->open(thread_->definition_for(*current_device_));
    }
    // Reached only after a successful open; the thread uses the device to judge whether a new list
    // still contains it.
    thread_->set_device(current_device_);
}

void Autorefresh::load_via_stack(const QByteArray& data)
{
    thread_->load_via_stack(data);
}

void Autorefresh::sideload_via_json(const QByteArray& data)
{
    thread_->sideload_via_json(data);
}

void Autorefresh::load_dummy(const QByteArray& data)
{
    thread_->load_dummy(data);
}

void Autorefresh::_lock()
{
    thread_->lock();
}

void Autorefresh::_unlock()
{
    thread_->unlock();
}

void Autorefresh::on_devices_updated(const kelo::DeviceList& devices, bool changed)
{
    // A list queued by the refresh thread can arrive after a newer one was
    // taken on this thread (the first poll racing the window's first
    // refresh): whether it asks to reopen was decided against a selection
    // that is no more, and taking it would open the keyboard a second time.
    if (devices != thread_->devices())
        return;
    devices_ = devices;
    emit devices_updated(devices, changed);
}

} // namespace kelo
