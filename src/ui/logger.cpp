/*
 * Carries Qt's log records into spdlog. init_logger builds a logger from the sinks it could open,
 * puts it in active_logger and only then installs handle_message, which turns a record into one
 * text line for the current logger, or for stderr when there is none. Records may come from
 * several threads, so active_logger is read and replaced under a mutex. shutdown_logger takes the
 * handler away first and the logger after it.
 */
#include "ui/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

namespace kelo {

namespace {

// Guards active_logger alone. previous_handler is touched just by init_logger and shutdown_logger,
// so those two must not overlap.
std::mutex logger_mutex;
std::shared_ptr<spdlog::logger> active_logger;
QtMessageHandler previous_handler = nullptr;

spdlog::level::level_enum level_for(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return spdlog::level::debug;
    case QtInfoMsg:
        return spdlog::level::info;
    case QtWarningMsg:
        return spdlog::level::warn;
    case QtCriticalMsg:
        return spdlog::level::err;
    case QtFatalMsg:
        return spdlog::level::critical;
    }
    return spdlog::level::info;
}

QLatin1String level_name(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QLatin1String("DEBUG");
    case QtInfoMsg:
        return QLatin1String("INFO");
    case QtWarningMsg:
        return QLatin1String("WARNING");
    case QtCriticalMsg:
        return QLatin1String("ERROR");
    case QtFatalMsg:
        return QLatin1String("CRITICAL");
    }
    return QLatin1String("INFO");
}

// The folders go first, so that a dot in a folder name is not taken for the extension:
// "build.d/main" gives "main". The last dot cuts, so "a.b.cpp" gives "a.b".
QString module_name(const char* file)
{
    if (file == nullptr || *file == '\0')
        return QStringLiteral("unknown");
    std::string_view path(file);
    auto slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    auto dot = path.rfind('.');
    if (dot != std::string_view::npos)
        path = path.substr(0, dot);
    return QString::fromUtf8(path.data(), static_cast<int>(path.size()));
}

// Returns a copy of the pointer: the caller's logger outlives a shutdown on another thread, and
// the lock is not held while writing.
std::shared_ptr<spdlog::logger> current_logger()
{
    std::lock_guard lock(logger_mutex);
    return active_logger;
}

void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The mapped level is compared, not `type`: Qt's values do not rise with severity, QtInfoMsg
    // being the largest.
    auto level = level_for(type);
    if (level < spdlog::level::info)
        return;
    std::string line =
        format_log_line(QDateTime::currentDateTime(), type, context.file, context.line, message).toStdString();
    // Passed as a string view, the line is logged as it is; braces in a message are not read as
    // format fields.
    if (auto logger = current_logger())
        logger->log(level, std::string_view(line));
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

QString format_log_line(const QDateTime& time, QtMsgType type, const char* file, int line, const QString& message)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QLatin1String(" - ") + level_name(type) +
           QLatin1String(" - ") + module_name(file) + QLatin1Char(':') + QString::number(line) + QLatin1String(" - ") +
           message;
}

QString log_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void init_logger()
{
    init_logger(log_folder());
}

void init_logger(const QString& directory, bool console)
{
    std::vector<spdlog::sink_ptr> sinks;
    if (console)
        sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());

    // A log file that cannot be written (read-only home, full disk) must not
    // keep the program from starting: the console still gets every record.
    QString file_error;
    if (!QDir().mkpath(directory)) {
        file_error = QStringLiteral("cannot create the log folder ") + directory;
    } else {
        try {
            auto path = QDir(directory).filePath(QStringLiteral("kelo.log"));
            // The log can hold macro text (raw reports with KELO_HID_TRACE):
            // every log file, also each one a rotation starts, is the user's
            // alone, before anything is written to it.
            spdlog::file_event_handlers private_files;
            private_files.after_open = [](const spdlog::filename_t& name, std::FILE*) {
                QFile::setPermissions(QString::fromStdString(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            };
            // `false` means no rotation on opening: a restart appends to the file it finds.
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                QDir::toNativeSeparators(path).toStdString(), LOG_FILE_MAX_BYTES, LOG_FILE_BACKUPS, false,
                private_files));
        } catch (const spdlog::spdlog_ex& e) {
            file_error = QString::fromUtf8(e.what());
        }
    }

    auto logger = std::make_shared<spdlog::logger>("kelo", sinks.begin(), sinks.end());
    logger->set_pattern("%v");
    logger->set_level(spdlog::level::info);
    // Each record that passes the level is flushed at once, so a fatal one is written out before
    // Qt aborts.
    logger->flush_on(spdlog::level::info);
    {
        std::lock_guard lock(logger_mutex);
        active_logger = std::move(logger);
    }
    QtMessageHandler previous = qInstallMessageHandler(handle_message);
    // On a second init_logger the handler found is handle_message itself; storing it would make
    // shutdown_logger install it again.
    if (previous != handle_message)
        previous_handler = previous;

    if (!file_error.isEmpty())
        qWarning("Logging to the console only: %s", qUtf8Printable(file_error));
}

void shutdown_logger()
{
    qInstallMessageHandler(previous_handler);
    previous_handler = nullptr;
    // Moved out under the lock, flushed outside it. A thread still in handle_message may hold its
    // own copy; the file closes when the last one goes.
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard lock(logger_mutex);
        logger = std::move(active_logger);
    }
    if (logger)
        logger->flush();
}

} // namespace kelo
