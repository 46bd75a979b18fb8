#include "core/devices/kelo_device.h"

#include "core/devices/device_timing.h"
#include "core/hid/device_lock.h"
#include "core/hid/transport.h"
#include "core/protocol/constants.h"
#include "core/protocol/dummy_keyboard.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <QThread>

namespace kelo {

namespace {

void pause_after_failed_open(const DeviceTiming& timing)
{
    if (timing.pause) {
        timing.pause(timing.open_retry_pause_ms);
    } else {
        QThread::msleep(static_cast<unsigned long>(timing.open_retry_pause_ms));
    }
}

HidHandle& require_open(HidHandle* dev)
{
    if (!dev) {
        throw Error("the device is not open");
    }
    return *dev;
}

// The report id takes one extra byte in front, so a 32-byte request is written as 33 bytes.
QByteArray with_report_id(const QByteArray& data)
{
    return QByteArray(1, '\0') + data;
}

// Opens a short-lived handle, sends `request`, reads one reply of at most
// `length` bytes and closes again. Empty on any failure: an identifier that
// cannot be read simply does not match.
QByteArray query_once(const QByteArray& path, const QByteArray& request, int length)
{
    std::unique_ptr<HidHandle> handle;
    try {
        handle = open_hid_path(path);
    } catch (const Error&) {
        return {};
    }
    QByteArray reply;
    try {
        const DeviceLock hold(handle.get());
        // A request that cannot be written shows up as a missing reply.
        handle->write(with_report_id(request));
        reply = handle->read(length, device_timing().uid_read_timeout_ms);
    } catch (const Error&) {
        reply.clear();
    }
    try {
        handle->close();
    } catch (const Error&) {
    }
    return reply;
}

} // namespace

QString via_identifier(uint16_t vendor_id, uint16_t product_id)
{
    // For ids 0x1234 and 0x5678 this is 4660 * 65536 + 22136 = "305419896". The largest pair still
    // fits in 32 unsigned bits.
    return QString::number(static_cast<quint32>(vendor_id) * 65536u + product_id);
}

QString hex4(uint16_t value)
{
    // For example, 0x4B becomes "4b", then "004b", then "004B".
    return QString::number(value, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

std::unique_ptr<HidHandle> open_hid_path(const QByteArray& path)
{
    const DeviceTiming timing = device_timing();
    const std::shared_ptr<HidBackend> backend = hid();
    std::unique_ptr<HidHandle> handle = backend->device();
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        try {
            handle->open_path(path);
            handle->set_lock_path(backend->lock_key(path));
            return handle;
        } catch (const OsError&) {
            pause_after_failed_open(timing);
        }
    }
    throw Error("unable to open the device");
}

// ---- KeloDevice

KeloDevice::KeloDevice(HidDescriptor desc) : desc_(std::move(desc))
{
}

KeloDevice::~KeloDevice()
{
    if (dev_) {
        // A destructor must not let an exception out, so a failing close is ignored here, whereas
        // close() passes it on.
        try {
            dev_->close();
        } catch (const Error&) {
        }
    }
}

void KeloDevice::open(const std::optional<nlohmann::ordered_json>&)
{
    // Reopening must not leak the previous handle.
    close();
    // If this throws, dev_ stays null and the entry counts as closed.
    dev_ = open_hid_path(desc_.path);
}

int KeloDevice::send(const QByteArray& data)
{
    return require_open(dev_.get()).write(with_report_id(data));
}

QByteArray KeloDevice::recv(int length, int timeout_ms)
{
    return require_open(dev_.get()).read(length, timeout_ms);
}

void KeloDevice::close()
{
    if (dev_) {
        // Moving the handle out first leaves dev_ null even when closing throws, and makes a
        // second close() do nothing.
        std::unique_ptr<HidHandle> dev = std::move(dev_);
        dev->close();
    }
}

// ---- KeloKeyboard

KeloKeyboard::KeloKeyboard(HidDescriptor desc, bool sideload, bool via_stack)
    : KeloKeyboard(desc, sideload, via_stack, via_identifier(desc.vendor_id, desc.product_id))
{
}

KeloKeyboard::KeloKeyboard(HidDescriptor desc, bool sideload, bool via_stack, QString via_id)
    : KeloDevice(std::move(desc)), via_id_(std::move(via_id)),
      override_json_(std::make_unique<std::optional<nlohmann::ordered_json>>())
{
    sideload_ = sideload;
    via_stack_ = via_stack;
}

const std::optional<nlohmann::ordered_json>& KeloKeyboard::override_json() const
{
    return *override_json_;
}

KeloKeyboard::~KeloKeyboard()
{
    // The connection may be shared beyond its entry; its handle goes with the entry.
    if (keyboard_ && keyboard_->device_link())
        keyboard_->device_link()->detach();
}

void KeloKeyboard::open(const std::optional<nlohmann::ordered_json>& override_json)
{
    KeloDevice::open(override_json);
    *override_json_ = override_json;
    // The connection is kept even when its reload fails: after an
    // unsupported protocol version the window goes on with what was loaded.
    keyboard_ = std::make_shared<Keyboard>(dev_.get());
    keyboard_->set_name(title());
    keyboard_->reload(override_json);
}

void KeloKeyboard::close()
{
    if (keyboard_) {
        keyboard_->detach_device();
        // Whatever still waits on this connection ends now.
        keyboard_->mark_gone();
    }
    KeloDevice::close();
}

QString KeloKeyboard::title() const
{
    // Trimming removes the joining space when one of the two strings is empty.
    QString title = (desc_.manufacturer_string + QLatin1Char(' ') + desc_.product_string).trimmed();
    if (sideload_) {
        title += QStringLiteral(" [sideload]");
    } else if (via_stack_) {
        title += QStringLiteral(" [VIA]");
    }
    return title;
}

QByteArray KeloKeyboard::get_uid() const
{
    // The request Keyboard::get_uid sends, on a handle of its own, zero-filled
    // to a whole report as hid_send would.
    QByteArray request = Request{CMD_VIA_KELO_PREFIX, CMD_KELO_GET_KEYBOARD_ID};
    request.append(QByteArray(MSG_LEN - request.size(), '\0'));
    // Short or missing, the reply gives a shorter identifier, which matches nothing.
    return query_once(desc_.path, request, MSG_LEN).mid(4, 8);
}

// ---- KeloBootloader

KeloBootloader::KeloBootloader(HidDescriptor desc) : KeloDevice(std::move(desc))
{
}

QString KeloBootloader::title() const
{
    return QStringLiteral("Kelo Bootloader [%1:%2]").arg(hex4(desc_.vendor_id), hex4(desc_.product_id));
}

QByteArray KeloBootloader::get_uid() const
{
    return query_once(desc_.path, pad_for_kebl(QByteArrayLiteral("VC\x01")), 8);
}

// ---- KeloDummyKeyboard

namespace {

HidDescriptor dummy_descriptor()
{
    HidDescriptor desc;
    desc.path = DUMMY_KEYBOARD_PATH;
    return desc;
}

} // namespace

KeloDummyKeyboard::KeloDummyKeyboard() : KeloKeyboard(dummy_descriptor(), true, false, QString())
{
}

void KeloDummyKeyboard::open(const std::optional<nlohmann::ordered_json>& override_json)
{
    *override_json_ = override_json;
    keyboard_ = std::make_shared<DummyKeyboard>();
    keyboard_->set_name(title());
    keyboard_->reload(override_json);
}

int KeloDummyKeyboard::send(const QByteArray&)
{
    throw Error("usb_send - should not be called!");
}

QByteArray KeloDummyKeyboard::recv(int, int)
{
    throw Error("usb_send - should not be called!");
}

// Nothing to release: the connection and its definition stay set until the next open or the end of
// the entry.
void KeloDummyKeyboard::close()
{
}

QString KeloDummyKeyboard::title() const
{
    return QStringLiteral("[Dummy Keyboard]");
}

} // namespace kelo
