/*
 * Routes Qt's messages into the living LogCapture. Qt accepts only a plain function as handler, so
 * the file-wide pointer `active` leads the static handler() to the object that stores the lines.
 */
#include "log_capture.h"

namespace kelo::test {

namespace {

LogCapture* active = nullptr;
std::mutex active_mutex;

} // namespace

LogCapture::LogCapture()
{
    std::lock_guard lock(active_mutex);
    active = this;
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(active_mutex);
    qInstallMessageHandler(previous_);
    active = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    std::lock_guard lock(active_mutex);
    if (!active)
        return;
    // Lock order is active_mutex, then mutex_: the first keeps the object alive during the append,
    // the second guards lines_ against lines().
    std::lock_guard own(active->mutex_);
    active->lines_.push_back({type, text});
}

std::vector<LogCapture::Line> LogCapture::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList out;
    for (const Line& line : lines())
        if (line.type == type)
            out << line.text;
    return out;
}

QStringList LogCapture::texts() const
{
    QStringList out;
    for (const Line& line : lines())
        out << line.text;
    return out;
}

} // namespace kelo::test
