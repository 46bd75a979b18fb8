/*
 * Builds the application context from a hand-made argument list and checks that it wraps the
 * process-wide QApplication and sets its name, version and domain.
 */
#include "ui/app_context.h"

#include <gtest/gtest.h>

#include <QApplication>

TEST(AppContext, NamesTheExistingApplication)
{
    // Qt requires argc and argv to outlive the application, so they are declared before the
    // context.
    int argc = 1;
    char name[] = "kelo";
    char* argv[] = {name, nullptr};
    kelo::AppContext context(argc, argv);

    QApplication& app = context.app();

    EXPECT_EQ(&app, qApp);
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Kelo"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("0.7.3"));
    EXPECT_EQ(QCoreApplication::organizationDomain(), QStringLiteral("kelo.app"));
    EXPECT_EQ(context.environment(), QStringLiteral("local"));
}
