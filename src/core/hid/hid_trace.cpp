#include "core/hid/hid_trace.h"

#include "core/hid/input_queue.h"

#include <QDebug>

namespace kelo {

namespace {

class TracingHandle : public HidHandle, public InputQueue {
public:
    explicit TracingHandle(std::unique_ptr<HidHandle> inner) : inner_(std::move(inner)) {}

    void open_path(const QByteArray& path) override
    {
        inner_->open_path(path);
        // Set only once the open succeeded; the log lines name the interface by it.
        path_ = QString::fromUtf8(path);
    }

    int write(const QByteArray& data) override
    {
        const int n = inner_->write(data);
        qInfo().noquote() << QStringLiteral("hid write %1 (%2): %3")
                                 .arg(path_, QString::number(n), QString::fromLatin1(data.toHex(' ')));
        return n;
    }

    QByteArray read(int length, int timeout_ms) override
    {
        QByteArray data = inner_->read(length, timeout_ms);
        if (data.isEmpty())
            qInfo().noquote()
                << QStringLiteral("hid read %1: nothing within %2 ms").arg(path_, QString::number(timeout_ms));
        else
            qInfo().noquote() << QStringLiteral("hid read %1: %2").arg(path_, QString::fromLatin1(data.toHex(' ')));
        return data;
    }

    // This class is an InputQueue whatever it wraps, so a caller's cast to InputQueue succeeds
    // even when the inner handle has no queue. The cast here finds that out, and such a handle
    // gives the same empty result as an empty queue, without a log line.
    QByteArray read_pending(int length) override
    {
        auto* queue = dynamic_cast<InputQueue*>(inner_.get());
        QByteArray data = queue ? queue->read_pending(length) : QByteArray();
        if (!data.isEmpty())
            qInfo().noquote()
                << QStringLiteral("hid read %1 (queued): %2").arg(path_, QString::fromLatin1(data.toHex(' ')));
        return data;
    }

    void close() override { inner_->close(); }

private:
    std::unique_ptr<HidHandle> inner_;
    QString path_;
};

class TracingBackend : public HidBackend {
public:
    explicit TracingBackend(std::shared_ptr<HidBackend> inner) : inner_(std::move(inner)) {}
    std::vector<HidDescriptor> enumerate() override { return inner_->enumerate(); }
    std::unique_ptr<HidHandle> device() override { return std::make_unique<TracingHandle>(inner_->device()); }
    QByteArray lock_key(const QByteArray& path) override { return inner_->lock_key(path); }

private:
    std::shared_ptr<HidBackend> inner_;
};

} // namespace

bool hid_trace_enabled()
{
    static const bool enabled = !qEnvironmentVariableIsEmpty("KELO_HID_TRACE");
    return enabled;
}

std::shared_ptr<HidBackend> make_tracing_backend(std::shared_ptr<HidBackend> inner)
{
    return std::make_shared<TracingBackend>(std::move(inner));
}

} // namespace kelo
