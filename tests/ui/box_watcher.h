#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace kelo::test {

// Watches modal message boxes from their own event loops. Every distinct box
// is recorded with its text when first seen and, when it is closed, its text
// and frame geometry then. While the first box is open, `on_open` runs once
// as an event of its own; each box is closed on a later poll (the first one
// only after `on_open` has returned). Stops polling after `bound_ms`
// without a box.
//
// With KELO_SCREENSHOT_DIR set, the whole screen is saved there as a PNG
// just before each box is closed ("box-1.png", ...), to look at the boxes as
// a real X server draws them (QT_QPA_PLATFORM=xcb under Xvfb).
class BoxWatcher : public QObject {
public:
    struct Box {
        QString first_text;
        QString last_text;
        // The details (the trace of an error box) when it was closed.
        QString details;
        QRect frame;
    };

    explicit BoxWatcher(std::function<void()> on_open = {}, int bound_ms = 5000)
        : on_open_(std::move(on_open)), bound_ms_(bound_ms), deadline_(bound_ms)
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }

    std::vector<Box> boxes;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (deadline_.hasExpired())
                timer_.stop();
            return;
        }
        deadline_.setRemainingTime(bound_ms_);
        const auto known = std::find(seen_.begin(), seen_.end(), box);
        if (known == seen_.end()) {
            seen_.push_back(box);
            boxes.push_back({box->text(), QString(), QString(), QRect()});
            if (boxes.size() == 1) {
                if (on_open_)
                    QTimer::singleShot(0, this, [this] {
                        on_open_();
                        on_open_done_ = true;
                    });
                else
                    on_open_done_ = true;
            }
            return;
        }
        const size_t index = static_cast<size_t>(known - seen_.begin());
        if (index == 0 && !on_open_done_)
            return;
        boxes[index].last_text = box->text();
        boxes[index].details = box->detailedText();
        boxes[index].frame = box->frameGeometry();
        if (const QString dir = qEnvironmentVariable("KELO_SCREENSHOT_DIR"); !dir.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QStringLiteral("%1/box-%2.png").arg(dir).arg(++screenshots_));
        box->done(QMessageBox::Ok);
    }

    std::function<void()> on_open_;
    int bound_ms_;
    QTimer timer_;
    QDeadlineTimer deadline_;
    // Boxes in the order they were first seen (the pointers only compare).
    std::vector<QMessageBox*> seen_;
    bool on_open_done_ = false;
    int screenshots_ = 0;
};

} // namespace kelo::test
