#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kelo {

// Ends the event loop once `window` (or anything inside it) has been painted
// for the first time: the quit is queued, so the rest of that paint completes
// first. Install it on the application. Start-up benchmarks use it; it is
// header-only so that the bare yardstick window can use the very same code
// without linking the program's libraries.
class ExitAfterFirstPaint : public QObject {
public:
    explicit ExitAfterFirstPaint(QWidget* window) : window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            painted_ = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* window_;
    bool painted_ = false;
};

} // namespace kelo
