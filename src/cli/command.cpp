#include "cli/command.h"

#include "core/util/application_identity.h"
#include "core/util/error.h"

#include <algorithm>

namespace kelo::cli {

namespace {

std::vector<Command>& registry()
{
    static std::vector<Command> list;
    return list;
}

void print_usage(QTextStream& out)
{
    out << "usage: kelo-cli COMMAND [ARGS...]\n       kelo-cli --help | --version | help [COMMAND]\n\ncommands:\n";
    std::vector<Command> sorted = registry();
    std::sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) {
        return QString::fromLatin1(a.name) < QString::fromLatin1(b.name);
    });
    for (const Command& c : sorted)
        out << "  " << c.name << ' ' << c.usage << "\n      " << c.summary << '\n';
    out << "\n\"kelo-cli COMMAND --help\" or \"kelo-cli help COMMAND\" shows one command's usage.\n";
}

// True when the command's arguments ask for its help; after "--" the
// arguments are the command's own words.
bool asks_for_command_help(const QStringList& args)
{
    for (const QString& a : args) {
        if (a == QLatin1String("--")) {
            return false;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            return true;
        }
    }
    return false;
}

void print_command_help(const Command& c, QTextStream& out)
{
    out << usage_line(c.name) << "\n\n" << c.summary << '\n';
    if (c.details != nullptr) {
        out << '\n' << c.details;
    }
}

} // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* usage, const char* summary, CommandFn run,
                                   const char* details)
{
    registry().push_back(Command{name, usage, summary, run, details});
}

const std::vector<Command>& commands()
{
    return registry();
}

QString usage_line(const char* name)
{
    for (const Command& c : registry()) {
        if (qstrcmp(c.name, name) == 0) {
            return QStringLiteral("usage: kelo-cli %1 %2").arg(QLatin1String(c.name), QLatin1String(c.usage));
        }
    }
    return QStringLiteral("usage: kelo-cli %1").arg(QLatin1String(name));
}

std::optional<QString> take_option_value(QStringList& args, const QString& option)
{
    const int at = static_cast<int>(args.indexOf(option));
    if (at < 0)
        return std::nullopt;
    if (at + 1 >= args.size())
        throw Error(QStringLiteral("%1 needs a value").arg(option));
    const QString value = args.at(at + 1);
    args.removeAt(at + 1);
    args.removeAt(at);
    return value;
}

bool asks_for_help(const QStringList& args)
{
    return args.size() == 1 && (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h"));
}

int run_cli(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.isEmpty() || asks_for_help(args)) {
        print_usage(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.size() == 1 && args.front() == QLatin1String("--version")) {
        out << "kelo-cli " << application_version() << '\n';
        return 0;
    }
    const QString name = args.front();
    if (name == QLatin1String("help")) {
        // "kelo-cli help COMMAND", as git and apt take it, is "kelo-cli COMMAND --help".
        if (args.size() == 1) {
            print_usage(out);
            return 0;
        }
        for (const Command& c : registry()) {
            if (args.size() == 2 && args[1] == QLatin1String(c.name)) {
                print_command_help(c, out);
                return 0;
            }
        }
        err << "kelo-cli help: "
            << (args.size() == 2 ? QStringLiteral("unknown command '%1'").arg(args[1])
                                 : QStringLiteral("takes one command name"))
            << '\n';
        print_usage(err);
        return 2;
    }
    for (const Command& c : registry()) {
        if (name == QLatin1String(c.name)) {
            if (asks_for_command_help(args.mid(1))) {
                print_command_help(c, out);
                return 0;
            }
            try {
                return c.run(args.mid(1), out, err);
            } catch (const Error& e) {
                err << "kelo-cli " << name << ": " << e.message() << '\n';
                return 1;
            } catch (const std::exception& e) {
                err << "kelo-cli " << name << ": " << e.what() << '\n';
                return 1;
            }
        }
    }
    err << "kelo-cli: unknown command '" << name << "'\n";
    print_usage(err);
    return 2;
}

} // namespace kelo::cli
