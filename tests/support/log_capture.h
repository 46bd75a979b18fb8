#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <vector>

namespace kelo::test {

// Collects every Qt log message while it lives (from any thread) instead of
// printing it. One at a time.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const;
    // Texts of the messages of one type, in order.
    QStringList texts(QtMsgType type) const;
    // Texts of all messages, in order.
    QStringList texts() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    QtMessageHandler previous_;
};

} // namespace kelo::test
