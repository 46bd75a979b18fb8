#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace kelo {

// The writes of a value the user drags through many of (a slider): the
// first change goes out at once; changes that come while a write runs or
// soon after one wait, and only the latest of them is written. A write
// starts no sooner after the previous one ended than that one took, so the
// GUI thread stays free for at least half of a drag however slowly the
// keyboard answers. The last value is always written.
class PacedWrite : public QObject {
    Q_OBJECT
public:
    PacedWrite(std::function<void(int)> write, QObject* parent);

    // `value` is the one to write next, replacing any waiting one.
    void set(int value);
    // Forgets the waiting value (the keyboard it was meant for went away).
    void drop();
    bool waiting() const { return waiting_.has_value(); }

private:
    void flush();

    std::function<void(int)> write_;
    std::optional<int> waiting_;
    QTimer timer_;
    QElapsedTimer clock_;
    // On clock_, when the next write may start.
    qint64 next_ms_ = 0;
    bool writing_ = false;
};

} // namespace kelo
