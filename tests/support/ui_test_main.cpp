#include "ui/kelo_application.h"

#include <gtest/gtest.h>

// Widget tests drive real widgets; they run on the offscreen platform unless
// the caller chose another one. The application is the program's own, so an
// error raised while an event is delivered takes the same path as in the
// program (the uncaught-error hook).
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kelo::KeloApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
