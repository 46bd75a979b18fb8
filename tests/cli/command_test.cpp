/*
 * Runs the command line in process through run_cli() and checks its exit code and both output
 * streams. Most expectations are drawn from kelo::cli::commands() or from a second way of asking
 * for the same help, so a command added to that table is covered without a change here. The tests
 * hold the listing, each command's own help and the options it reads to one another.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Captured {
    int rc;
    QString out;
    QString err;
};

// Both streams write into the strings of `c`, so they are flushed before it is returned.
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

// Code 2 stands for a command line that could not be understood. The complaint goes to standard
// error alone, so a program reading the output gets nothing it could mistake for a result.
TEST(CliDispatch, UnknownCommandIsAUsageError)
{
    const Captured c = run({QStringLiteral("no-such-command")});
    EXPECT_EQ(c.rc, 2);
    EXPECT_TRUE(c.err.contains(QStringLiteral("unknown command 'no-such-command'")));
    EXPECT_TRUE(c.out.isEmpty());
}

// The same usage text asked for with --help is an answer and goes to standard output with code 0;
// here it is an error.
TEST(CliDispatch, NoArgumentsPrintsUsageToStandardError)
{
    const Captured c = run({});
    EXPECT_EQ(c.rc, 2);
    EXPECT_TRUE(c.err.startsWith(QStringLiteral("usage: kelo-cli")));
}

} // namespace

namespace {

// The commands "kelo-cli --help" lists, with the usage line it shows for each.
std::vector<std::pair<QString, QString>> listed_commands()
{
    const Captured help = run({QStringLiteral("--help")});
    std::vector<std::pair<QString, QString>> listed;
    for (const QString& line : help.out.split(QLatin1Char('\n'))) {
        // Exactly two leading spaces mark a command's line; text indented deeper is passed over. "
        // kle FILE" gives the name "kle" and the usage "FILE".
        if (line.startsWith(QLatin1String("  ")) && !line.startsWith(QLatin1String("   "))) {
            const QString entry = line.mid(2);
            const int gap = entry.indexOf(QLatin1Char(' '));
            // A command without arguments has no space in its entry, so `gap` is -1; left(-1) then
            // returns the whole entry, which is the name.
            listed.emplace_back(entry.left(gap), gap < 0 ? QString() : entry.mid(gap + 1));
        }
    }
    return listed;
}

TEST(CliDispatch, EveryListedCommandAnswersItsHelpWithoutRunning)
{
    const auto listed = listed_commands();
    // If the listing's layout changed and nothing were recognised, the loop below would pass
    // without checking a single command; comparing the sizes prevents that.
    ASSERT_EQ(listed.size(), kelo::cli::commands().size());
    // Keyboard commands would look for a keyboard and file commands read a
    // file named like the option, were the help not answered first.
    const QStringList forms[] = {
        {QStringLiteral("--help")},
        {QStringLiteral("-h")},
        {QStringLiteral("--device"), QStringLiteral("/no/such/device"), QStringLiteral("--help")},
    };
    for (const auto& [name, usage] : listed) {
        // The name is captured under an alias because C++17 does not let a lambda capture a
        // structured binding directly.
        const auto command = std::find_if(
            kelo::cli::commands().begin(), kelo::cli::commands().end(),
            [&listed_name = name](const kelo::cli::Command& c) { return listed_name == QLatin1String(c.name); });
        // Has to stop the test here, since command->summary is read below and end() must not be
        // dereferenced.
        ASSERT_NE(command, kelo::cli::commands().end()) << name.toStdString();
        for (const QStringList& form : forms) {
            const Captured c = run(QStringList{name} + form);
            const std::string what = (name + QLatin1Char(' ') + form.join(QLatin1Char(' '))).toStdString();
            EXPECT_EQ(c.rc, 0) << what << ": " << c.err.toStdString();
            // The three values go into one arg() call, which replaces them in a single pass, so a
            // percent sign followed by a digit inside a usage line would stay as it is.
            EXPECT_TRUE(c.out.startsWith(
                QStringLiteral("usage: kelo-cli %1 %2\n\n%3\n").arg(name, usage, QLatin1String(command->summary))))
                << what << ": " << c.out.toStdString();
            EXPECT_TRUE(c.err.isEmpty()) << what << ": " << c.err.toStdString();
        }
    }
}

// The two spellings of each request are compared with each other instead of with fixed text, so
// rewording the help does not break this test.
TEST(CliDispatch, HelpNamesACommandOrListsThemAll)
{
    const Captured all = run({QStringLiteral("help")});
    EXPECT_EQ(all.rc, 0);
    EXPECT_EQ(all.out, run({QStringLiteral("--help")}).out);
    for (const kelo::cli::Command& command : kelo::cli::commands()) {
        const QString name = QString::fromLatin1(command.name);
        const Captured one = run({QStringLiteral("help"), name});
        EXPECT_EQ(one.rc, 0) << command.name;
        EXPECT_EQ(one.out, run({name, QStringLiteral("--help")}).out) << command.name;
    }
    struct Bad {
        QStringList args;
        const char* says;
    };
    // One case has a name that does not exist, the other one name too many even though both are
    // real commands.
    for (const Bad& bad : {Bad{{"help", "no-such-command"}, "unknown command 'no-such-command'"},
                           Bad{{"help", "list", "info"}, "takes one command name"}}) {
        const Captured c = run(bad.args);
        EXPECT_EQ(c.rc, 2) << bad.says;
        EXPECT_TRUE(c.err.startsWith(QStringLiteral("kelo-cli help: ") + QString::fromLatin1(bad.says)))
            << c.err.toStdString();
        EXPECT_TRUE(c.out.isEmpty());
    }
}

// After "--" the word is an expression for keycode to evaluate. It fails as one, which is why the
// code is 1 and not 2 and the message names "--help" as the expression at fault.
TEST(CliDispatch, HelpAfterDoubleDashIsAnArgument)
{
    const Captured c = run({QStringLiteral("keycode"), QStringLiteral("--"), QStringLiteral("--help")});
    EXPECT_EQ(c.rc, 1);
    EXPECT_TRUE(c.out.isEmpty()) << c.out.toStdString();
    EXPECT_TRUE(c.err.startsWith(QStringLiteral("kelo-cli keycode: --help: "))) << c.err.toStdString();
}

} // namespace

namespace {

// The options a command reads are those its usage line shows, no more and no fewer.
TEST(CliDispatch, EveryCommandReadsTheOptionsItsUsageShows)
{
    // An option counts only at the start, or after white space, "[", "(" or "|". That keeps the
    // "-restore" inside "--no-restore" from being taken for an option of its own. "[--device
    // PATH]" gives "--device".
    static const QRegularExpression shown(QStringLiteral("(?:^|[\\s\\[(|])(--?[a-z][a-z-]*)"));
    for (const kelo::cli::Command& command : kelo::cli::commands()) {
        QStringList in_usage;
        for (auto match = shown.globalMatch(QString::fromLatin1(command.usage)); match.hasNext();)
            in_usage << match.next().captured(1);
        // A usage line may show an option more than once. The list of options read is left as it
        // is, so an option declared twice in the table fails the comparison.
        in_usage.removeDuplicates();
        QStringList read;
        // The table holds names without dashes: "o" becomes "-o" and "device" becomes "--device".
        for (const kelo::cli::CommandOption& option : command.options)
            read << (qstrlen(option.name) == 1 ? QStringLiteral("-") : QStringLiteral("--")) + option.name;
        // Sorted because only the set of options matters, not the order in which the usage or the
        // table gives them.
        in_usage.sort();
        read.sort();
        EXPECT_EQ(in_usage, read) << command.name;
    }
}

} // namespace
