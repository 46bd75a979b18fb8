#include "core/hid/transport.h"

#include "core/hid/device_gone.h"
#include "core/hid/device_lock.h"
#include "core/hid/input_queue.h"
#include "core/hid/reply_match.h"
#include "core/protocol/constants.h"
#include "core/util/error.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <optional>

namespace kelo {

namespace {

std::mutex timing_mutex;

TransportTiming& current_timing()
{
    static TransportTiming timing;
    return timing;
}

void pause_for(const TransportTiming& timing, int ms)
{
    if (timing.pause)
        timing.pause(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

QString hex4(uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString hex2(uint16_t value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TransportTiming transport_timing()
{
    std::lock_guard lock(timing_mutex);
    return current_timing();
}

void set_transport_timing(TransportTiming timing)
{
    std::lock_guard lock(timing_mutex);
    current_timing() = std::move(timing);
}

ScopedTransportTiming::ScopedTransportTiming(TransportTiming timing) : previous_(transport_timing())
{
    set_transport_timing(std::move(timing));
}

ScopedTransportTiming::~ScopedTransportTiming()
{
    set_transport_timing(std::move(previous_));
}

namespace {

// The keymap buffer write of later VIA versions; it echoes like the read.
constexpr uint8_t VIA_KEYMAP_SET_BUFFER = 0x13;

// How many leading bytes of a VIA request its reply repeats before the
// answer: the command, then what selects the value (a value id, a keymap
// position, a buffer offset and size). Commands this table does not know
// are held to the command byte alone.
int via_echo_length(uint8_t command)
{
    switch (command) {
    case CMD_VIA_GET_KEYBOARD_VALUE:
    case CMD_VIA_SET_KEYBOARD_VALUE:
    case CMD_VIA_LIGHTING_SET_VALUE:
    case CMD_VIA_LIGHTING_GET_VALUE:
        return 2;
    case CMD_VIA_GET_KEYCODE:
    case CMD_VIA_SET_KEYCODE:
    case CMD_VIA_MACRO_GET_BUFFER:
    case CMD_VIA_MACRO_SET_BUFFER:
    case CMD_VIA_KEYMAP_GET_BUFFER:
    case VIA_KEYMAP_SET_BUFFER:
        return 4;
    default:
        return 1;
    }
}

const char* const NO_REPLY = "failed to communicate with the device";
const char* const ONLY_STRANGERS =
    "failed to communicate with the device: every reply it sent answered another request (is another program "
    "using the keyboard?)";

} // namespace

bool reply_answers(const QByteArray& request, const QByteArray& reply)
{
    if (request.isEmpty() || reply.isEmpty())
        return false;
    const auto command = static_cast<uint8_t>(request[0]);
    // Extension replies carry their answer from byte 0 on: there is nothing
    // to compare.
    if (command == CMD_VIA_KELO_PREFIX)
        return true;
    const auto first = static_cast<uint8_t>(reply[0]);
    if (first == VIA_UNHANDLED && command != VIA_UNHANDLED) {
        // An unknown command comes back whole behind the marker.
        return reply.mid(1) == request.mid(1, reply.size() - 1);
    }
    const int echo = via_echo_length(command);
    return first == command && reply.size() >= echo && reply.left(echo) == request.left(echo);
}

namespace {

// Takes every report that is already queued. Returns the first one that
// answers `request`; the others are counted in `strangers`.
std::optional<QByteArray> take_queued(HidHandle& dev, const QByteArray& request, int& strangers)
{
    std::optional<QByteArray> answer;
    auto* queue = dynamic_cast<InputQueue*>(&dev);
    if (!queue)
        return answer;
    for (;;) {
        QByteArray report;
        try {
            report = queue->read_pending(MSG_LEN);
        } catch (const DeviceGoneError&) {
            throw;
        } catch (const OsError&) {
            // The attempt that follows meets the same error and counts it.
            return answer;
        }
        if (report.isEmpty())
            return answer;
        if (!answer && reply_answers(request, report))
            answer = std::move(report);
        else
            ++strangers;
    }
}

} // namespace

QByteArray hid_send(HidHandle& dev, const QByteArray& msg, int retries)
{
    if (msg.size() > MSG_LEN)
        throw Error("message must be less than 32 bytes");

    // One exchange at a time on the device, whichever program makes it.
    const DeviceLock hold(&dev);
    QByteArray request = msg;
    request.append(MSG_LEN - msg.size(), '\0');
    const QByteArray report = QByteArray(1, '\0') + request;

    // Every open handle of a device receives every report the device sends
    // (hidraw hands each one to every reader), so what waits in the queue
    // may answer another program's request, or an earlier request of ours
    // whose attempt timed out. Only a reply that repeats this request's
    // leading bytes is taken; for an extension request, which repeats
    // nothing, only a reply that arrives after the request was written.
    const TransportTiming timing = transport_timing();
    const bool extension = static_cast<uint8_t>(request[0]) == CMD_VIA_KELO_PREFIX;
    int strangers = 0;
    bool gone = false;
    try {
        for (int attempt = 0; attempt < retries; ++attempt) {
            if (attempt > 0)
                pause_for(timing, timing.retry_pause_ms);
            std::optional<QByteArray> early;
            try {
                if (attempt == 0) {
                    // Sent before this request was: none of it answers it.
                    int old = 0;
                    take_queued(dev, QByteArray(), old);
                } else {
                    // A late reply to this request's previous attempt answers
                    // it as well as the one about to be written, when it can
                    // be told from a stranger's.
                    early = take_queued(dev, request, strangers);
                    if (early && extension) {
                        early.reset();
                        ++strangers;
                    }
                }
                // A short write may still have reached the device; the
                // request goes out whole again on the next attempt.
                if (dev.write(report) != report.size())
                    continue;
                if (early)
                    return *early;
                const QDeadlineTimer deadline(timing.read_timeout_ms > 0 ? timing.read_timeout_ms
                                                                         : QDeadlineTimer::Forever);
                for (;;) {
                    const int wait_ms = timing.read_timeout_ms > 0
                                            ? static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1))
                                            : 0;
                    QByteArray reply = dev.read(MSG_LEN, wait_ms);
                    if (reply.isEmpty())
                        break;
                    if (reply_answers(request, reply))
                        return reply;
                    ++strangers;
                    if (deadline.hasExpired())
                        break;
                }
            } catch (const DeviceGoneError&) {
                throw;
            } catch (const OsError&) {
                // A failing handle costs this attempt only; the device may
                // be back for the next one.
            }
        }
    } catch (const DeviceGoneError&) {
        // Nothing written to this handle can reach the device any more.
        gone = true;
    }
    if (gone)
        throw DeviceLostError(strangers > 0 ? ONLY_STRANGERS : NO_REPLY);
    throw Error(strangers > 0 ? ONLY_STRANGERS : NO_REPLY);
}

bool is_rawhid(const HidDescriptor& desc, bool quiet)
{
    return check_rawhid(desc, quiet) == RawHidCheck::Usable;
}

RawHidCheck check_rawhid(const HidDescriptor& desc, bool quiet, QString* open_error)
{
    const QString path = QString::fromUtf8(desc.path);
    if (desc.usage_page != RAWHID_USAGE_PAGE || desc.usage != RAWHID_USAGE) {
        if (!quiet)
            qWarning().noquote() << QStringLiteral("is_rawhid: %1 does not match - usage_page=%2 usage=%3")
                                        .arg(path, hex4(desc.usage_page), hex2(desc.usage));
        return RawHidCheck::OtherUsage;
    }
#ifdef Q_OS_LINUX
    // On Linux an interface that cannot be opened (typically for lack of
    // permission) is of no use, so it is refused here rather than at selection.
    auto handle = hid()->device();
    try {
        handle->open_path(desc.path);
    } catch (const OsError& e) {
        if (!quiet)
            qWarning().noquote()
                << QStringLiteral("is_rawhid: %1 does not match - open_path error %2").arg(path, e.message());
        if (open_error)
            *open_error = e.message();
        return RawHidCheck::CannotOpen;
    }
    handle->close();
#else
    Q_UNUSED(open_error)
#endif
    return RawHidCheck::Usable;
}

std::vector<QByteArray> chunks(const QByteArray& data, int size)
{
    if (size <= 0)
        throw Error("chunk size must be positive");
    std::vector<QByteArray> out;
    out.reserve(static_cast<size_t>((data.size() + size - 1) / size));
    for (int offset = 0; offset < data.size(); offset += size)
        out.push_back(data.mid(offset, size));
    return out;
}

QByteArray pad_for_kebl(const QByteArray& msg)
{
    if (msg.size() > KEBL_FRAME_LEN)
        throw Error("kebl message too long");
    QByteArray frame = msg;
    frame.append(KEBL_FRAME_LEN - msg.size(), '\0');
    return frame;
}

} // namespace kelo
