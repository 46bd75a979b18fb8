#include "core/hid/transport.h"

#include "core/util/error.h"

#include <QDebug>
#include <QThread>

#include <mutex>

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

QByteArray hid_send(HidHandle& dev, const QByteArray& msg, int retries)
{
    if (msg.size() > MSG_LEN)
        throw Error("message must be less than 32 bytes");

    QByteArray report(1, '\0');
    report += msg;
    report.append(MSG_LEN - msg.size(), '\0');

    const TransportTiming timing = transport_timing();
    for (int attempt = 0; attempt < retries; ++attempt) {
        if (attempt > 0)
            pause_for(timing, timing.retry_pause_ms);
        try {
            // A short write may still have reached the device; the request
            // goes out whole again on the next attempt.
            if (dev.write(report) != report.size())
                continue;
            QByteArray reply = dev.read(MSG_LEN, timing.read_timeout_ms);
            if (!reply.isEmpty())
                return reply;
        } catch (const OsError&) {
            // A failing handle costs this attempt only; the device may be
            // back for the next one.
        }
    }
    throw Error("failed to communicate with the device");
}

bool is_rawhid(const HidDescriptor& desc, bool quiet)
{
    const QString path = QString::fromUtf8(desc.path);
    if (desc.usage_page != RAWHID_USAGE_PAGE || desc.usage != RAWHID_USAGE) {
        if (!quiet)
            qWarning().noquote() << QStringLiteral("is_rawhid: %1 does not match - usage_page=%2 usage=%3")
                                        .arg(path, hex4(desc.usage_page), hex2(desc.usage));
        return false;
    }
#ifdef Q_OS_LINUX
    // On Linux an interface that cannot be opened (typically for lack of
    // permission) is of no use, so it is refused here rather than at selection.
    auto handle = hid().device();
    try {
        handle->open_path(desc.path);
    } catch (const OsError& e) {
        if (!quiet)
            qWarning().noquote()
                << QStringLiteral("is_rawhid: %1 does not match - open_path error %2").arg(path, e.message());
        return false;
    }
    handle->close();
#endif
    return true;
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
