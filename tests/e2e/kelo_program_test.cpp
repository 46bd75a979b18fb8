#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

// The program itself, started as a user would, against a keyboard served by
// the out-of-process simulator.
namespace {

QString kelo_binary()
{
    return QStringLiteral(KELO_BINARY_DIR "/src/app/kelo");
}

// Settings, cache and log of the program go to `scratch`; devices come only
// from the virtual folder.
QProcessEnvironment program_environment(const QTemporaryDir& scratch, const QString& vhid_dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("KELO_VHID_DIR"), vhid_dir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELO_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    return env;
}

TEST(KeloProgram, StartsLogsTheFirstRefreshAndPaintsTheWindow)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QString vhid = scratch.filePath(QStringLiteral("vhid"));
    kelo::test::SimProcess sim;
    ASSERT_TRUE(sim.start(
        vhid + QStringLiteral("/demo"),
        {QStringLiteral("--definition"), QStringLiteral(KELO_SOURCE_DIR "/resources/demo/demo_keyboard.json")}))
        << sim.error().toStdString();

    QProcess kelo;
    kelo.setProcessEnvironment(program_environment(scratch, vhid));
    const double started = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    kelo.start(kelo_binary(), QStringList{});
    ASSERT_TRUE(kelo.waitForFinished(60000)) << "kelo did not leave after its first paint";
    const double finished = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    EXPECT_EQ(kelo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelo.exitCode(), 0) << kelo.readAllStandardError().toStdString();

    // The start-up benchmark times the start from the moment the program
    // reports for its first paint.
    const QString out = QString::fromUtf8(kelo.readAllStandardOutput());
    const QRegularExpressionMatch painted =
        QRegularExpression(QStringLiteral("^first-paint (\\d+\\.\\d{6})$"), QRegularExpression::MultilineOption)
            .match(out);
    ASSERT_TRUE(painted.hasMatch()) << out.toStdString();
    const double paint_time = painted.captured(1).toDouble();
    EXPECT_GE(paint_time, started - 0.001);
    EXPECT_LE(paint_time, finished + 0.001);

    // The first refresh is a loud one, logged into kelo.log in the per-user
    // application data folder with the module and line that logged.
    QFile log(scratch.filePath(QStringLiteral("data/Kelo/kelo.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(log.readAll());
    QRegularExpression match(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} - INFO - discovery:\\d+ - "
                       "\\w+ VID=.*path=.*/vhid/demo"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(match.match(text).hasMatch()) << text.toStdString();
}

TEST(KeloProgram, KeloCliKeepsItsBackupsInTheProgramsDataFolder)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QString vhid = scratch.filePath(QStringLiteral("vhid"));
    kelo::test::SimProcess sim;
    ASSERT_TRUE(
        sim.start(vhid + QStringLiteral("/demo"),
                  {QStringLiteral("--definition"), QStringLiteral(KELO_SOURCE_DIR "/resources/demo/demo_keyboard.json"),
                   QStringLiteral("--unlocked")}))
        << sim.error().toStdString();
    QFile file(scratch.filePath(QStringLiteral("empty.klt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"layout":[],"encoder_layout":[],"layout_options":-1})");
    file.close();

    QProcess cli;
    cli.setProcessEnvironment(program_environment(scratch, vhid));
    cli.start(QStringLiteral(KELO_BINARY_DIR "/src/cli/kelo-cli"),
              {QStringLiteral("restore"), QStringLiteral("--yes"), file.fileName()});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    // The folder the program keeps kelo.log in (see above), not one below it.
    const QStringList backups =
        QDir(scratch.filePath(QStringLiteral("data/Kelo/backups"))).entryList({QStringLiteral("*.klt")}, QDir::Files);
    EXPECT_EQ(backups.size(), 1) << backups.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QDir(scratch.filePath(QStringLiteral("data/Kelo/Kelo"))).exists());
}

QProcessEnvironment environment_without_display()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

TEST(KeloProgram, AnUnknownArgumentEndsWithTheUsageInsteadOfOpeningTheWindow)
{
    QProcess kelo;
    // No display at all: a window that opened anyway would fail differently.
    kelo.setProcessEnvironment(environment_without_display());
    kelo.start(kelo_binary(), {QStringLiteral("--bogus")});
    ASSERT_TRUE(kelo.waitForFinished(30000));
    EXPECT_EQ(kelo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelo.exitCode(), 2);
    const QString error = QString::fromUtf8(kelo.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("\"--bogus\""))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Usage: kelo"))) << error.toStdString();
    EXPECT_TRUE(kelo.readAllStandardOutput().isEmpty());
}

// The key reader runs with administrator rights: as the small helper kelo-recorder, and as "kelo
// --linux-recorder" inside an AppImage, which has no helper beside it.
TEST(KeloProgram, TheRecorderChildOpensNoWindowAndEndsOnQ)
{
    const std::pair<QString, QStringList> children[] = {
        {kelo_binary(), {QStringLiteral("--linux-recorder")}},
        {QStringLiteral(KELO_BINARY_DIR "/src/app/kelo-recorder"), {}},
    };
    for (const auto& [program, arguments] : children) {
        SCOPED_TRACE(program.toStdString());
        QProcess kelo;
        // No display at all: the child mode must not need one.
        kelo.setProcessEnvironment(environment_without_display());
        kelo.start(program, arguments);
        ASSERT_TRUE(kelo.waitForStarted(30000));
        kelo.write("q");
        ASSERT_TRUE(kelo.waitForFinished(30000));
        EXPECT_EQ(kelo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kelo.exitCode(), 0) << kelo.readAllStandardError().toStdString();
        // Nothing but key lines may reach the parent; nobody types during the test.
        for (const QByteArray& line : kelo.readAllStandardOutput().split('\n'))
            EXPECT_TRUE(line.isEmpty() || line.startsWith("down:") || line.startsWith("up:")) << line.toStdString();
    }
    QProcess helper;
    helper.start(QStringLiteral(KELO_BINARY_DIR "/src/app/kelo-recorder"), {QStringLiteral("--bogus")});
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitCode(), 2);
}

} // namespace
