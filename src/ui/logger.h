#pragma once

#include <QString>
#include <QtGlobal>

class QDateTime;

namespace kelo {

// Size at which "kelo.log" is rotated, and how many old files are kept.
inline constexpr std::size_t LOG_FILE_MAX_BYTES = 5242880;
inline constexpr std::size_t LOG_FILE_BACKUPS = 5;

// Sends every log record at level INFO and above, from any thread, to the
// console and to the rotating file "kelo.log" in the per-user application-local
// data folder (created with its parents). Core code logs with qInfo(),
// qWarning() and qCritical(); this installs the Qt message handler that
// carries those records here.
void init_logger();

// The folder init_logger() keeps "kelo.log" in.
QString log_folder();

// The same, with the log file in `directory`; `console` false leaves the
// console out (tests that write a great deal).
void init_logger(const QString& directory, bool console = true);

// Removes the handler installed by init_logger and closes the log file.
void shutdown_logger();

// One log line without its line break:
// "2026-12-15 06:29:11,123 - WARNING - main_window:42 - message".
// The module is the base name of `file` without its extension.
QString format_log_line(const QDateTime& time, QtMsgType type, const char* file, int line, const QString& message);

} // namespace kelo
