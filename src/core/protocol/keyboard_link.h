#pragma once

#include "core/hid/hid_backend.h"
#include "core/keycodes/keycode_registry.h"
#include "core/protocol/constants.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>

namespace kelo {

class Keyboard;
class KeyboardNotifier;

// The transport a device link sends every request through: one request of at
// most MSG_LEN bytes, the reply, and the number of attempts. The default is
// hid_send on the open handle; tests and the fuzzer install their own.
using UsbSend = std::function<QByteArray(HidHandle* dev, const QByteArray& request, int retries)>;

// hid_send on `dev`; throws "the device is not open" for a null handle.
QByteArray default_usb_send(HidHandle* dev, const QByteArray& request, int retries);

// (layer, row, col) of a keymap entry, or (layer, encoder, direction) of an
// encoder assignment (direction 0 clockwise, 1 counter-clockwise).
using KeymapKey = std::tuple<int, int, int>;

// All that a feature group of a Keyboard (macros, lighting, settings, the
// dynamic tables, unlocking) may ask of the keyboard it belongs to: send a
// request, the protocol versions, the keycode numbering in force, the
// notifier, and the unlock that guards a write able to jump to the
// bootloader. A group holds a reference to its keyboard's link and nothing
// else of it, so groups never reach each other.
//
// DeviceLink talks to a device; the offline keyboard's OfflineLink
// (dummy_keyboard.h) answers from memory.
class KeyboardLink {
public:
    virtual ~KeyboardLink();
    KeyboardLink(const KeyboardLink&) = delete;
    KeyboardLink& operator=(const KeyboardLink&) = delete;

    // Sends one request (at most MSG_LEN bytes) and returns the reply.
    // Transport errors leave through here unchanged.
    virtual QByteArray send(const QByteArray& request, int retries = PROTOCOL_RETRIES) = 0;
    // The device went away (a bootloader jump, an unplug): nothing reaches
    // it afterwards.
    virtual void close() = 0;

    // True for the offline keyboard: it has no device, speaks no protocol
    // version and yet keeps encoders.
    bool offline() const { return offline_; }

    // Protocol versions, -1 until read. Held wide enough that any value a
    // keyboard answers stays distinct from -1. The keyboard's reload sets
    // them.
    int64_t via_protocol() const { return via_protocol_; }
    int64_t kelo_protocol() const { return kelo_protocol_; }
    void set_via_protocol(int64_t version) { via_protocol_ = version; }
    void set_kelo_protocol(int64_t version) { kelo_protocol_ = version; }

    // The keycode registry of this keyboard (see Keyboard::keycodes()); never null.
    const KeycodeRegistryPtr& keycodes() const { return keycodes_; }
    const KeycodeRegistry& registry() const { return *keycodes_; }
    void set_keycodes(KeycodeRegistryPtr registry)
    {
        keycodes_ = registry ? std::move(registry) : make_base_keycode_registry();
    }

    KeyboardNotifier& notifier() const { return *notifier_; }

    // The keyboard left (unplugged, or its place taken by another device):
    // every later request raises KeyboardGone instead of going out, and the
    // notifier says left() once. `name` is what the user calls the keyboard.
    void mark_gone();
    bool gone() const { return gone_; }
    void throw_if_gone() const;
    void set_name(const QString& name) { name_ = name; }

    // Unlocks the keyboard this link belongs to (Unlocker::unlock): 1 once
    // it is unlocked.
    int unlock();
    // The guard of a write that needs an unlocked keyboard: unlocks, and
    // throws kelo::Error "the keyboard was not unlocked, so nothing was
    // written to it" when the unlock failed or was cancelled, before the
    // write and before the copy changes.
    void require_unlocked();

protected:
    explicit KeyboardLink(bool offline);

private:
    friend class Keyboard;

    bool offline_;
    int64_t via_protocol_ = -1;
    int64_t kelo_protocol_ = -1;
    KeycodeRegistryPtr keycodes_ = make_base_keycode_registry();
    std::unique_ptr<KeyboardNotifier> notifier_;
    bool gone_ = false;
    QString name_;
    std::shared_ptr<bool> gone_told_ = std::make_shared<bool>(false);
    // Set by the keyboard that owns the link, for unlock().
    Keyboard* keyboard_ = nullptr;
};

// A link to an open device through a UsbSend function.
class DeviceLink : public KeyboardLink {
public:
    explicit DeviceLink(HidHandle* dev, UsbSend usb_send = default_usb_send);

    QByteArray send(const QByteArray& request, int retries = PROTOCOL_RETRIES) override;
    // Closes the handle and forgets it.
    void close() override;

    // The open device (not owned: the device entry owns and closes it).
    HidHandle* dev() const { return dev_; }
    // Forgets the device without closing it (its entry closes it).
    void detach() { dev_ = nullptr; }
    // Replaces the transport (tests wrap the default one).
    void set_usb_send(UsbSend usb_send) { usb_send_ = std::move(usb_send); }

private:
    HidHandle* dev_;
    UsbSend usb_send_;
};

} // namespace kelo
