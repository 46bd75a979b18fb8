// The yardstick for kelo's start-up: a bare Qt Widgets main window of the
// same size. With KELO_EXIT_AFTER_FIRST_PAINT=1 it leaves its event loop right
// after its first paint, exactly as kelo does.
#include "ui/exit_after_first_paint.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1024, 768);
    window.show();
    kelo::ExitAfterFirstPaint exit_after_paint(&window);
    if (qgetenv("KELO_EXIT_AFTER_FIRST_PAINT") == "1")
        app.installEventFilter(&exit_after_paint);
    return QApplication::exec();
}
