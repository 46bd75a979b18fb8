#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace kelo {

// Ends the event loop once `window` (or anything inside it) has been painted
// for the first time: the quit is queued, so the rest of that paint completes
// first. Before quitting it prints "first-paint SECONDS" on standard output,
// the wall-clock time (seconds since the epoch, microsecond resolution) at
// which the painting was done, so that a benchmark can time the start-up
// without the tearing down that follows. Install it on the application.
// Start-up benchmarks use it; it is header-only so that the bare yardstick
// window can use the very same code without linking the program's libraries.
class ExitAfterFirstPaint : public QObject {
public:
    explicit ExitAfterFirstPaint(QWidget* window) : window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            painted_ = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
                    const long long us = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
                    std::printf("first-paint %lld.%06lld\n", us / 1000000, us % 1000000);
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* window_;
    bool painted_ = false;
};

} // namespace kelo
