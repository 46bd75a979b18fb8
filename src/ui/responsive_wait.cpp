#include "ui/responsive_wait.h"

#include "core/devices/device_timing.h"
#include "core/hid/transport.h"
#include "ui/nested_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace kelo {

void wait_responsively(int ms)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    const NestedWait wait;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void keep_window_responsive_while_retrying()
{
    TransportTiming transport = transport_timing();
    transport.pause = wait_responsively;
    set_transport_timing(std::move(transport));
    DeviceTiming device = device_timing();
    device.pause = wait_responsively;
    set_device_timing(std::move(device));
}

} // namespace kelo
