// The firmware package checks and the bootloader transfer. The first input
// byte picks what the rest is:
//   even: a whole package file, checked as the update checks it before
//         anything is sent, then (if it passes) sent to a bootloader that
//         answers every query at once;
//   odd:  the bootloader's side of a transfer of a small valid package: each
//         read takes a length byte (0-64, 0 being no answer in time) and
//         that many bytes; each write takes one byte that picks its result
//         (short, failed, an operating-system error, the device gone, whole).
// What must hold: no crash or undefined behaviour, and the transfer ends
// with exactly one completion or error.
#include "core/devices/kelo_device.h"
#include "core/firmware/bootloader_protocol.h"
#include "core/firmware/firmware_package.h"
#include "core/hid/device_gone.h"
#include "core/hid/transport.h"
#include "core/util/error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class FuzzedBootloader : public kelo::KeloDevice {
public:
    FuzzedBootloader(const uint8_t* data, size_t size, bool scripted)
        : KeloDevice(kelo::HidDescriptor{}), data_(data), size_(size), scripted_(scripted)
    {
    }

    QString title() const override { return QStringLiteral("fuzzed bootloader"); }

    int send(const QByteArray& frame) override
    {
        last_ = frame;
        if (!scripted_)
            return static_cast<int>(frame.size()) + 1;
        // Once the input is used up, writes come out short: the transfer ends.
        switch (next() % 6) {
        case 0:
            return static_cast<int>(frame.size());
        case 1:
            return -1;
        case 2:
            throw kelo::OsError("fuzzed write error");
        case 3:
            throw kelo::DeviceGoneError("fuzzed unplug");
        default:
            return static_cast<int>(frame.size()) + 1;
        }
    }

    QByteArray recv(int length, int) override
    {
        if (!scripted_) {
            // A bootloader that answers at once: version 1, its identifier.
            QByteArray reply(length, '\0');
            if (last_.size() > 2 && static_cast<uint8_t>(last_[2]) == kelo::KEBL_CMD_VERSION)
                reply[0] = 1;
            else
                reply.replace(0, 8, uid_);
            return reply;
        }
        const int take = next() % (kelo::KEBL_FRAME_LEN + 1);
        QByteArray reply;
        for (int i = 0; i < take && position_ < size_; ++i)
            reply.append(static_cast<char>(data_[position_++]));
        return reply.left(length);
    }

    void set_uid(const QByteArray& uid) { uid_ = uid; }

private:
    uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool scripted_;
    QByteArray last_;
    QByteArray uid_ = QByteArray(8, '\0');
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool quick = [] {
        kelo::FlashTiming timing;
        timing.pause = [](int) {};
        timing.reply_timeout_ms = 0;
        timing.drain_reply_ms = 0;
        kelo::set_flash_timing(timing);
        return true;
    }();
    (void)quick;

    const bool scripted = data[0] % 2 == 1;
    QByteArray package;
    QByteArray uid(8, '\x5a');
    if (scripted) {
        package = kelo::make_firmware_package(uid, 0, QByteArray(64 * 3 + 5, 'i'));
    } else {
        package = QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
        try {
            uid = kelo::check_firmware_package(package).uid;
        } catch (const kelo::Error&) {
            return 0;
        }
    }
    FuzzedBootloader device(data + 1, size - 1, scripted);
    device.set_uid(uid);
    int ends = 0;
    kelo::FlashCallbacks callbacks;
    callbacks.on_complete = [&](const QString&) { ++ends; };
    callbacks.on_error = [&](const QString&) { ++ends; };
    kelo::cmd_flash(device, package, data[0] & 2, callbacks);
    if (ends != 1)
        std::abort();
    return 0;
}
