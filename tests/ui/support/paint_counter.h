#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QWidget>

#include <vector>

namespace kelo::test {

// Counts the paint events one widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    // What each paint covered, in order.
    std::vector<QRegion> regions;

    // Pixels a region covers.
    static long long area(const QRegion& region)
    {
        long long sum = 0;
        for (const QRect& rect : region)
            sum += static_cast<long long>(rect.width()) * rect.height();
        return sum;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }

        return false;
    }
};

// Lets the event loop run until what is queued and what it queues in turn
// (layouts, paints, zero timers) has been handled.
inline void let_the_window_settle()
{
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

} // namespace kelo::test
