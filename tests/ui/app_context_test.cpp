#include "ui/app_context.h"
#include "ui/application_icon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

TEST(AppContext, NamesTheExistingApplication)
{
    int argc = 1;
    char name[] = "kelo";
    char* argv[] = {name, nullptr};
    kelo::AppContext context(argc, argv);

    QApplication& app = context.app();

    EXPECT_EQ(&app, qApp);
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Kelo"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("0.7.3"));
    EXPECT_EQ(QCoreApplication::organizationDomain(), QStringLiteral("kelo.app"));
    // Wayland shells take the app id from it, and it must name the installed desktop entry.
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("app.kelo.Kelo"));
    EXPECT_EQ(context.environment(), QStringLiteral("local"));
}

// Without an icon theme (no desktop session, as under a bare X server) the pictures the package installs in the
// hicolor folders of a data folder are still found.
TEST(ApplicationIcon, FindsTheInstalledPicturesInTheDataFolders)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString folder = data.filePath(QStringLiteral("icons/hicolor/48x48/apps"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/app.kelo.Kelo.png")));
    const QByteArray old_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    const QIcon icon = kelo::application_icon();

    qputenv("XDG_DATA_HOME", old_home);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32).pixel(24, 24),
              QColor(Qt::darkGreen).rgba());
}
