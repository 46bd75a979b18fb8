#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <memory>

namespace kelo {

class KeloDevice;

// The transfer (cmd_flash) on a thread of its own, reporting through four
// signals emitted from that thread; receivers on the GUI thread get them
// queued. The worker owns the bootloader's handle while it runs: nothing
// else may use the device until finished() (QThread's) has been emitted.
// Progress is signalled only when its whole percentage changes, so a large
// image does not flood the receiver's event queue.
class FlashWorker : public QThread {
    Q_OBJECT

public:
    FlashWorker(std::shared_ptr<KeloDevice> device, QByteArray package, bool enable_insecure,
                QObject* parent = nullptr);

signals:
    void log_line(const QString& line);
    void progress(double fraction);
    void complete(const QString& message);
    void error(const QString& message);

protected:
    void run() override;

private:
    std::shared_ptr<KeloDevice> device_;
    QByteArray package_;
    bool enable_insecure_;
};

} // namespace kelo
