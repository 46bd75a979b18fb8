// The yardstick for kelo's start-up: a bare Qt Widgets main window of the
// same size. With KELO_EXIT_AFTER_FIRST_PAINT=1 it leaves its event loop right
// after its first paint, exactly as kelo does.
//
// Two options add what every real window has, to show where start-up time
// goes: --menu-bar adds a menu bar with one menu (Qt then reads its image
// plugins for the bar's extension icon), --text shows a line of text (the
// first paint then loads and shapes a font).
#include "ui/exit_after_first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1024, 768);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--menu-bar")))
        window.menuBar()->addMenu(QStringLiteral("About"));
    if (args.contains(QStringLiteral("--text")))
        window.setCentralWidget(new QLabel(QStringLiteral("No devices detected.")));
    window.show();
    kelo::ExitAfterFirstPaint exit_after_paint(&window);
    if (qgetenv("KELO_EXIT_AFTER_FIRST_PAINT") == "1")
        app.installEventFilter(&exit_after_paint);
    return QApplication::exec();
}
