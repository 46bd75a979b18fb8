#include "ui/editors/lighting/paced_write.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace kelo {

PacedWrite::PacedWrite(std::function<void(int)> write, QObject* parent) : QObject(parent), write_(std::move(write))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PacedWrite::flush);
    clock_.start();
}

void PacedWrite::set(int value)
{
    waiting_ = value;
    if (writing_ || timer_.isActive())
        return;
    const qint64 wait = next_ms_ - clock_.elapsed();
    if (wait <= 0)
        flush();
    else
        timer_.start(static_cast<int>(wait));
}

void PacedWrite::drop()
{
    waiting_.reset();
    timer_.stop();
}

void PacedWrite::flush()
{
    // A write can wait for the keyboard in an event loop of its own; the
    // timer may not start a second one meanwhile.
    if (writing_ || !waiting_)
        return;
    const int value = *waiting_;
    waiting_.reset();
    const qint64 start = clock_.elapsed();
    {
        const QScopedValueRollback<bool> writing(writing_, true);
        write_(value);
    }
    const qint64 end = clock_.elapsed();
    next_ms_ = end + (end - start);
    if (waiting_)
        timer_.start(static_cast<int>(std::max<qint64>(0, next_ms_ - end)));
}

} // namespace kelo
