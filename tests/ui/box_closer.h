#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>

#include <vector>

namespace kelo::test {

// Closes every modal message box that shows up while it lives and keeps the
// boxes' texts, polling from the boxes' own event loops. Stops polling after
// `bound_ms` without a box.
class BoxCloser : public QObject {
public:
    explicit BoxCloser(int bound_ms = 5000) : bound_ms_(bound_ms), deadline_(bound_ms)
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->done(QMessageBox::Ok);
                deadline_.setRemainingTime(bound_ms_);
            } else if (deadline_.hasExpired()) {
                timer_.stop();
            }
        });
        timer_.start(5);
    }

    std::vector<QString> texts;

private:
    int bound_ms_;
    QTimer timer_;
    QDeadlineTimer deadline_;
};

} // namespace kelo::test
