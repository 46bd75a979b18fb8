#pragma once

#include "core/hid/hid_backend.h"
#include "core/hid/serial_markers.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace kelo {

class Keyboard;

// Path of the offline dummy keyboard's descriptor.
inline constexpr const char* DUMMY_KEYBOARD_PATH = "/dummy/keyboard";

// Decimal text of vendor_id * 65536 + product_id: the key of a device in the
// VIA definition collection.
QString via_identifier(uint16_t vendor_id, uint16_t product_id);

// Four upper-case hexadecimal digits, as ids appear in titles and logs.
QString hex4(uint16_t value);

// Opens `path` on a new handle of the backend in use, trying OPEN_ATTEMPTS
// times with a pause after each failure. Throws "unable to open the device".
std::unique_ptr<HidHandle> open_hid_path(const QByteArray& path);

// One listed device. Discovery creates new entries on every run; an entry is
// identified across runs by its descriptor path only. Entries are shared with
// the refresh thread, but opened, used and closed on one thread at a time.
class KeloDevice {
public:
    explicit KeloDevice(HidDescriptor desc);
    virtual ~KeloDevice();
    KeloDevice(const KeloDevice&) = delete;
    KeloDevice& operator=(const KeloDevice&) = delete;

    const HidDescriptor& desc() const { return desc_; }
    // The open handle, null until opened.
    HidHandle* dev() const { return dev_.get(); }
    bool sideload() const { return sideload_; }
    bool via_stack() const { return via_stack_; }

    // Opens a handle on the descriptor path (see open_hid_path). Bootloaders
    // ignore the definition; keyboards load with it.
    virtual void open(const std::optional<nlohmann::ordered_json>& override_json);
    // Writes report id 0 followed by `data`; the backend's result.
    virtual int send(const QByteArray& data);
    // At most `length` bytes, waiting at most `timeout_ms` (0 waits forever).
    virtual QByteArray recv(int length, int timeout_ms);
    virtual void close();

    virtual QString title() const = 0;

    // The connection of an opened keyboard entry; null for every other
    // device and before the first open.
    virtual Keyboard* keyboard() const { return nullptr; }

protected:
    HidDescriptor desc_;
    std::unique_ptr<HidHandle> dev_;
    bool sideload_ = false;
    bool via_stack_ = false;
};

class KeloKeyboard : public KeloDevice {
public:
    KeloKeyboard(HidDescriptor desc, bool sideload, bool via_stack);
    ~KeloKeyboard() override;

    // VIA identifier of the device (empty for the dummy keyboard).
    const QString& via_id() const { return via_id_; }
    // The connection to the keyboard once opened, else null.
    Keyboard* keyboard() const override { return keyboard_.get(); }
    // The definition handed to the last open: a hand-loaded or collection
    // definition, or none when the keyboard supplies its own.
    const std::optional<nlohmann::ordered_json>& override_json() const;

    // Opens the handle, creates the connection and reloads it. The
    // connection stays set even when the reload raises.
    void open(const std::optional<nlohmann::ordered_json>& override_json) override;
    // Closes the handle; the connection keeps its copy but can no longer
    // send ("the device is not open").
    void close() override;
    QString title() const override;

    // The keyboard's 8-byte identifier, read over a handle of its own; empty
    // when the device cannot be opened or does not answer.
    QByteArray get_uid() const;

protected:
    // For the dummy keyboard, which has no VIA identifier.
    KeloKeyboard(HidDescriptor desc, bool sideload, bool via_stack, QString via_id);

    QString via_id_;
    std::shared_ptr<Keyboard> keyboard_;
    // Held apart so that this header needs only the declaration of the JSON
    // type; never null.
    std::unique_ptr<std::optional<nlohmann::ordered_json>> override_json_;
};

class KeloBootloader : public KeloDevice {
public:
    explicit KeloBootloader(HidDescriptor desc);

    QString title() const override;

    // The bootloader's 8-byte identifier, read over a handle of its own;
    // empty when the device cannot be opened or does not answer.
    QByteArray get_uid() const;
};

// The offline keyboard built from a definition file: no device behind it.
class KeloDummyKeyboard : public KeloKeyboard {
public:
    KeloDummyKeyboard();

    void open(const std::optional<nlohmann::ordered_json>& override_json) override;
    // There is no device: both raise "usb_send - should not be called!".
    int send(const QByteArray& data) override;
    QByteArray recv(int length, int timeout_ms) override;
    void close() override;
    QString title() const override;
};

} // namespace kelo
