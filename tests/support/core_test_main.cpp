#include <gtest/gtest.h>

#include <QCoreApplication>

// Core tests run with an application object so that signals, timers and
// threads behave as they do in the program.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
