/*
 * Holds the state shared by the links of a keyboard and sends requests through a replaceable
 * function. Each device send checks the gone flag first; a lost device sets it, so the first
 * failure leaves as DeviceLostError and later sends raise KeyboardGone.
 */
#include "core/protocol/keyboard_link.h"

#include "core/hid/device_gone.h"
#include "core/hid/transport.h"
#include "core/protocol/keyboard_gone.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/unlocker.h"
#include "core/util/error.h"

namespace kelo {

QByteArray default_usb_send(HidHandle* dev, const QByteArray& request, int retries)
{
    if (!dev) {
        throw Error("the device is not open");
    }
    return hid_send(*dev, request, retries);
}

KeyboardLink::KeyboardLink(bool offline) : offline_(offline), notifier_(std::make_unique<KeyboardNotifier>())
{
}

KeyboardLink::~KeyboardLink() = default;

void KeyboardLink::mark_gone()
{
    if (gone_)
        return;
    // Set before the signal, so a slot that sends during left() already gets KeyboardGone.
    gone_ = true;
    emit notifier_->left();
}

void KeyboardLink::throw_if_gone() const
{
    if (gone_)
        throw KeyboardGone(name_, gone_told_);
}

int KeyboardLink::unlock()
{
    if (!keyboard_) {
        throw Error("the link belongs to no keyboard");
    }
    return Unlocker::unlock(*keyboard_);
}

void KeyboardLink::require_unlocked()
{
    if (unlock() != 1)
        throw Error("the keyboard was not unlocked, so nothing was written to it");
}

DeviceLink::DeviceLink(HidHandle* dev, UsbSend usb_send)
    : KeyboardLink(false), dev_(dev), usb_send_(std::move(usb_send))
{
}

QByteArray DeviceLink::send(const QByteArray& request, int retries)
{
    throw_if_gone();
    try {
        return usb_send_(dev_, request, retries);
    } catch (const DeviceLostError&) {
        // The error goes on as it is; what follows it is not sent.
        mark_gone();
        throw;
    }
}

void DeviceLink::close()
{
    // A second close finds null and does nothing. The gone flag stays as it was, so the default
    // transport then reports a device that is not open.
    if (dev_) {
        dev_->close();
    }
    dev_ = nullptr;
}

} // namespace kelo
