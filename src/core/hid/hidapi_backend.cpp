#include "core/hid/hidapi_backend.h"

#include "core/hid/device_gone.h"
#include "core/hid/input_queue.h"
#include "core/util/error.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <mutex>

namespace kelo {

namespace {

QString from_wide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// hidapi keeps the reason of the last failure per device, or globally for
// failures without a device.
QString last_error(hid_device* device, const char* fallback)
{
    const QString text = from_wide(hid_error(device));
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// hidraw answers ENODEV once the keyboard is unplugged, and hidapi's read
// reports the hang-up of the device node as a disconnection.
bool device_gone(int err, const QString& text)
{
    return err == ENODEV || text.contains(QLatin1String("disconnected"));
}

void ensure_initialised()
{
    static std::once_flag once;
    // Kept beside the flag because hid_init() runs once: after a failure, later calls skip it but
    // still see the result and throw again.
    static int result = 0;
    std::call_once(once, [] { result = hid_init(); });
    if (result != 0)
        throw OsError(QStringLiteral("hid_init failed: %1").arg(last_error(nullptr, "unknown error")));
}

class HidapiHandle : public HidHandle, public InputQueue {
public:
    ~HidapiHandle() override { close(); }

    void open_path(const QByteArray& path) override
    {
        ensure_initialised();
        // Releases a device opened earlier, which the assignment below would otherwise leak. After
        // a failed open device_ is null, so write and read throw "not open".
        close();
        device_ = hid_open_path(path.constData());
        if (!device_)
            throw OsError(last_error(nullptr, "open failed"));
    }

    int write(const QByteArray& data) override
    {
        if (!device_)
            throw OsError("not open");
        // A successful call need not reset errno, so an old ENODEV could otherwise make an
        // unrelated failure look like an unplugged device.
        errno = 0;
        const int n = hid_write(device_, reinterpret_cast<const unsigned char*>(data.constData()),
                                static_cast<size_t>(data.size()));
        // Other failures are returned to the caller as the negative count.
        if (n < 0 && errno == ENODEV)
            throw DeviceGoneError(last_error(device_, "device disconnected"));
        return n;
    }

    QByteArray read(int length, int timeout_ms) override
    {
        // hidapi blocks on -1; the handle contract blocks on 0.
        return read_within(length, timeout_ms > 0 ? timeout_ms : -1);
    }

    QByteArray read_pending(int length) override { return read_within(length, 0); }

    void close() override
    {
        if (device_) {
            hid_close(device_);
            device_ = nullptr;
        }
    }

private:
    QByteArray read_within(int length, int hidapi_timeout_ms)
    {
        if (!device_)
            throw OsError("not open");
        QByteArray buffer(length, '\0');
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
        errno = 0;
        const int n = hid_read_timeout(device_, bytes, static_cast<size_t>(length), hidapi_timeout_ms);
        if (n < 0) {
            // Saved at once, since fetching and converting the error text may change errno.
            const int err = errno;
            const QString text = last_error(device_, "read error");
            if (device_gone(err, text))
                throw DeviceGoneError(text);
            throw OsError(text);
        }
        // hidapi returns 0 on a timeout, which leaves the buffer empty; a 32-byte report read with
        // length 64 is cut to 32 bytes.
        buffer.truncate(n);
        return buffer;
    }

    hid_device* device_ = nullptr;
};

} // namespace

HidapiBackend::HidapiBackend() = default;

std::vector<HidDescriptor> HidapiBackend::enumerate()
{
    ensure_initialised();
    std::vector<HidDescriptor> out;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info; info = info->next) {
        HidDescriptor desc;
        desc.path = QByteArray(info->path ? info->path : "");
        desc.vendor_id = info->vendor_id;
        desc.product_id = info->product_id;
        desc.serial_number = from_wide(info->serial_number);
        desc.manufacturer_string = from_wide(info->manufacturer_string);
        desc.product_string = from_wide(info->product_string);
        desc.usage_page = info->usage_page;
        desc.usage = info->usage;
#ifdef Q_OS_LINUX
        // hidraw paths are device nodes, reused by the next device plugged in.
        desc.instance = file_instance(desc.path);
#endif
        out.push_back(std::move(desc));
    }
    hid_free_enumeration(list);
    return out;
}

std::unique_ptr<HidHandle> HidapiBackend::device()
{
    return std::make_unique<HidapiHandle>();
}

} // namespace kelo
