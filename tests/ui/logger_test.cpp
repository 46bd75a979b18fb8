/*
 * Tests the log line format by itself and then the file logger from end to end. The format tests
 * pass fixed times, so that whole lines can be compared. The file tests start the logger in a
 * temporary folder, send messages through Qt's logging functions and shut the logger down before
 * they read the files back. The rotation test writes more than the logger may keep and looks at
 * the number, size and permissions of the files that remain.
 */
#include "ui/logger.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// name is the level as written to the log. It differs from Qt's word for two of them: critical
// becomes ERROR and fatal becomes CRITICAL.
struct LevelCase {
    QtMsgType type;
    const char* name;
};

class LogLineLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(LogLineLevel, NamesTheLevelAndTheModule)
{
    QDateTime time(QDate(2026, 12, 15), QTime(6, 29, 11, 123));
    QString line = kelo::format_log_line(time, GetParam().type, "/src/ui/main_window.cpp", 42, QStringLiteral("hi"));
    EXPECT_EQ(line.toStdString(),
              std::string("2026-12-15 06:29:11,123 - ") + GetParam().name + " - main_window:42 - hi");
}

INSTANTIATE_TEST_SUITE_P(Levels, LogLineLevel,
                         testing::Values(LevelCase{QtInfoMsg, "INFO"}, LevelCase{QtWarningMsg, "WARNING"},
                                         LevelCase{QtCriticalMsg, "ERROR"}, LevelCase{QtFatalMsg, "CRITICAL"}),
                         [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST(LogLine, ModuleIsTheFileBaseNameWithoutItsLastExtension)
{
    // Small numbers show the padding: 6 milliseconds must come out as 006, not as 6.
    QDateTime time(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    // Backslashes have to count as separators on whatever platform the test runs.
    EXPECT_EQ(kelo::format_log_line(time, QtInfoMsg, "C:\\kelo\\src\\app\\main.cpp", 7, QStringLiteral("m")),
              QStringLiteral("2026-01-02 03:04:05,006 - INFO - main:7 - m"));
    // The dot in the folder b.c is not taken for an extension, and of the file name just the last
    // part is cut: device.test.cpp gives device.test.
    EXPECT_EQ(kelo::format_log_line(time, QtInfoMsg, "a/b.c/device.test.cpp", 7, QStringLiteral("m")),
              QStringLiteral("2026-01-02 03:04:05,006 - INFO - device.test:7 - m"));
    // Qt passes a null file name when a build leaves out the message context, so this must not be
    // dereferenced.
    EXPECT_EQ(kelo::format_log_line(time, QtInfoMsg, nullptr, 0, QStringLiteral("m")),
              QStringLiteral("2026-01-02 03:04:05,006 - INFO - unknown:0 - m"));
}

// Gives an empty list when the file cannot be opened, so a missing log shows up as a wrong line
// count. Empty parts are skipped so that a newline at the end of the log adds no entry.
QStringList read_lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(Logger, WritesInfoAndAboveFromQtLoggingIntoKeloLog)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The folder does not exist yet, nor does its parent.
    QString dir = tmp.filePath(QStringLiteral("local/Kelo"));

    kelo::init_logger(dir);
    qDebug("not at INFO");
    // Gives the line of the call right below. Nothing may come between the two, or the expected
    // number is wrong.
    int info_line = __LINE__ + 1;
    qInfo("opened %s", "keyboard");
    int warning_line = __LINE__ + 1;
    qWarning("two\nlines");
    int critical_line = __LINE__ + 1;
    qCritical("failed");
    kelo::shutdown_logger();
    qInfo("after shutdown");

    QStringList lines = read_lines(dir + QStringLiteral("/kelo.log"));
    // Three messages make four lines: the line break inside the warning is kept, and its second
    // half has no stamp. The debug message and the one sent after shutdown are missing.
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('|')).toStdString();
    const QString stamp = QStringLiteral("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2},\\d{3}");
    auto expect_line = [&](const QString& line, const QString& rest) {
        // Just the stamp is a pattern, as the time of the run is not known. The rest is escaped to
        // be matched literally.
        QRegularExpression re(QStringLiteral("^") + stamp + QRegularExpression::escape(rest) + QStringLiteral("$"));
        EXPECT_TRUE(re.match(line).hasMatch()) << line.toStdString() << " !~ " << rest.toStdString();
    };
    expect_line(lines[0], QStringLiteral(" - INFO - logger_test:%1 - opened keyboard").arg(info_line));
    expect_line(lines[1], QStringLiteral(" - WARNING - logger_test:%1 - two").arg(warning_line));
    EXPECT_EQ(lines[2], QStringLiteral("lines"));
    expect_line(lines[3], QStringLiteral(" - ERROR - logger_test:%1 - failed").arg(critical_line));
}

TEST(Logger, AppendsToAnExistingLog)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (const char* text : {"first run", "second run"}) {
        kelo::init_logger(tmp.path());
        qInfo("%s", text);
        kelo::shutdown_logger();
    }
    QStringList lines = read_lines(tmp.filePath(QStringLiteral("kelo.log")));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - first run")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" - second run")));
}

TEST(Logger, RotatesAtFiveMebibytesKeepingFiveOldFiles)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    kelo::init_logger(tmp.path(), false);
    // Each record is a little over 10 KiB; 520 of them fill one file.
    const QString payload(10 * 1024, QLatin1Char('x'));
    // The 60 bytes allow for the text in front of the payload. A limit of 5 MiB gives 5242880 /
    // 10300, cut to 509 records; seven times that is more than the six files kept can hold, so the
    // oldest has to go.
    const int records_per_file = int(kelo::LOG_FILE_MAX_BYTES / (10 * 1024 + 60));
    for (int i = 0; i < records_per_file * 7; ++i)
        qInfo("%s", qUtf8Printable(payload));
    kelo::shutdown_logger();

    QDir dir(tmp.path());
    QStringList files = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files,
              (QStringList{QStringLiteral("kelo.1.log"), QStringLiteral("kelo.2.log"), QStringLiteral("kelo.3.log"),
                           QStringLiteral("kelo.4.log"), QStringLiteral("kelo.5.log"), QStringLiteral("kelo.log")}));
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    for (const QString& name : files) {
        EXPECT_LE(QFileInfo(dir.filePath(name)).size(), qint64(kelo::LOG_FILE_MAX_BYTES)) << name.toStdString();
        // Macro text can reach the log: each file, also those a rotation
        // started, is the user's alone.
        EXPECT_EQ(QFileInfo(dir.filePath(name)).permissions() & others, 0) << name.toStdString();
    }
    // A rotated file must end less than 20000 bytes below the limit. That is under two records, so
    // a logger that rotates much too early fails here.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("kelo.1.log"))).size(), qint64(kelo::LOG_FILE_MAX_BYTES - 20000));
}

} // namespace
