#include "cli/command.h"

#include <gtest/gtest.h>

namespace {

struct Captured {
    int rc;
    QString out;
    QString err;
};

Captured run(const QStringList& args)
{
    Captured c{};
    QTextStream out(&c.out);
    QTextStream err(&c.err);
    c.rc = kelo::cli::run_cli(args, out, err);
    out.flush();
    err.flush();
    return c;
}

TEST(CliDispatch, UnknownCommandIsAUsageError)
{
    const Captured c = run({QStringLiteral("no-such-command")});
    EXPECT_EQ(c.rc, 2);
    EXPECT_TRUE(c.err.contains(QStringLiteral("unknown command 'no-such-command'")));
    EXPECT_TRUE(c.out.isEmpty());
}

TEST(CliDispatch, NoArgumentsPrintsUsageToStandardError)
{
    const Captured c = run({});
    EXPECT_EQ(c.rc, 2);
    EXPECT_TRUE(c.err.startsWith(QStringLiteral("usage: kelo-cli")));
}

} // namespace
