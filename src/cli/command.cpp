/*
 * Keeps the table of commands and turns one command line into one command's run. Static registrar
 * objects fill the table during static initialization, run_cli looks up the first word in it, and
 * parse_arguments reads the remaining words against that entry's options. Errors travel as
 * exceptions up to run_cli, which prints them and picks the exit code: 2 for a wrong call, 1 for a
 * command that failed.
 */
#include "cli/command.h"

#include "core/util/application_identity.h"
#include "core/util/error.h"

#include <QCommandLineParser>

#include <algorithm>

namespace kelo::cli {

namespace {

// A static inside the function is built on first use. Registrars in other source files may run
// before this file's own globals are ready, so a plain global list could be pushed to too early.
std::vector<Command>& registry()
{
    static std::vector<Command> list;
    return list;
}

void print_usage(QTextStream& out)
{
    out << "usage: kelo-cli COMMAND [ARGS...]\n       kelo-cli --help | --version | help [COMMAND]\n\ncommands:\n";
    // Sorts a copy: the table stays in the order of registration, which depends on how the program
    // is linked.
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
    // The details are printed as they stand, with no newline added, so the text has to bring its
    // own.
    if (c.details != nullptr) {
        out << '\n' << c.details;
    }
}

} // namespace

CommandRegistrar::CommandRegistrar(Command command)
{
    registry().push_back(std::move(command));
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

CommandArguments::CommandArguments(std::vector<std::pair<QString, QString>> options, QStringList positional,
                                   QStringList given)
    : options_(std::move(options)), positional_(std::move(positional)), given_(std::move(given))
{
}

bool CommandArguments::has(const char* option) const
{
    return std::any_of(options_.begin(), options_.end(), [option](const auto& o) { return o.first == option; });
}

std::optional<QString> CommandArguments::value(const char* option) const
{
    // Searches from the back so the last occurrence wins: "--device a --device b" gives "b". A
    // flag that was given yields an empty string, not nullopt.
    for (auto o = options_.rbegin(); o != options_.rend(); ++o) {
        if (o->first == option)
            return o->second;
    }
    return std::nullopt;
}

namespace {

QString typed_name(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The option as the user typed it ("-bogus", "--bogus=1"), up to any "=".
QString as_typed(const QString& name, const QStringList& args)
{
    for (const QString& a : args) {
        if (a == QLatin1String("--"))
            break;
        // For the unknown name "bogus", "--bogus=1" is cut to "--bogus" and matches once its
        // dashes are off; "-bogus" keeps its single dash in the message.
        const QString word = a.section(QLatin1Char('='), 0, 0);
        if (word.startsWith(QLatin1Char('-')) && word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1) == name)
            return word;
    }
    return typed_name(name);
}

QString needs_what(const char* value)
{
    if (qstrcmp(value, "PATH") == 0)
        return QStringLiteral("a path");
    if (qstrcmp(value, "FILE") == 0)
        return QStringLiteral("a file name");
    return QStringLiteral("a value");
}

QString parse_failure(const QCommandLineParser& parser, const Command& command, const QStringList& args)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("unknown option '%1'").arg(as_typed(unknown.front(), args));
    // The parser takes whatever word follows an option as its value, so a value is missing only at the end.
    for (const CommandOption& option : command.options) {
        // The last word must be this option without a value: "--pdf" loses two dashes and equals
        // "pdf". The test for a leading dash is needed because mid(1) drops whatever character
        // comes first, so a plain word "xpdf" would match too.
        if (option.value != nullptr && !args.isEmpty() &&
            args.back().mid(args.back().startsWith(QLatin1String("--")) ? 2 : 1) == QLatin1String(option.name) &&
            args.back().startsWith(QLatin1Char('-')))
            return QStringLiteral("%1 needs %2").arg(args.back(), needs_what(option.value));
    }
    // A flag given a value ("--json=yes"), in the parser's words.
    QString text = parser.errorText();
    // Fits the parser's sentence behind "kelo-cli NAME: ": no final period, small first letter.
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

CommandArguments parse_arguments(const Command& command, const QStringList& args)
{
    QCommandLineParser parser;
    // "-device" is "--device", as Qt's own programs read "-platform"; no command has short options to bundle.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(command.place == OptionPlace::FIRST
                                                      ? QCommandLineParser::ParseAsPositionalArguments
                                                      : QCommandLineParser::ParseAsOptions);
    for (const CommandOption& option : command.options) {
        QCommandLineOption o(QString::fromLatin1(option.name));
        if (option.value != nullptr)
            o.setValueName(QString::fromLatin1(option.value));
        parser.addOption(o);
    }
    // The first word stands for the program's name.
    if (!parser.parse(QStringList{QStringLiteral("kelo-cli")} + args))
        throw UsageError(parse_failure(parser, command, args));
    std::vector<std::pair<QString, QString>> given;
    for (const QString& name : parser.optionNames()) {
        // An entry is always found, since the parser was given names from this table alone and
        // parse() has succeeded; that is why end() is not tested.
        const auto option = std::find_if(command.options.begin(), command.options.end(),
                                         [&name](const CommandOption& o) { return name == QLatin1String(o.name); });
        // optionNames() lists each occurrence; the values of one name come in their order.
        const QStringList values = option->value != nullptr ? parser.values(name) : QStringList{};
        // Earlier pairs with this name say which value is next. For "--device a --json --device
        // b", the first device finds 0 seen and takes "a", the second finds 1 and takes "b"; json,
        // a flag, has no values and gets an empty string.
        const int seen = static_cast<int>(
            std::count_if(given.begin(), given.end(), [&name](const auto& g) { return g.first == name; }));
        given.emplace_back(name, seen < values.size() ? values[seen] : QString());
    }
    return CommandArguments(std::move(given), parser.positionalArguments(), args);
}

bool asks_for_help(const QStringList& args)
{
    return args.size() == 1 && (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h"));
}

int run_cli(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.isEmpty() || asks_for_help(args)) {
        // Usage that was asked for goes to out with code 0; usage shown because no command was
        // named goes to err with code 2.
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
    // With two entries of one name, the first registered runs.
    for (const Command& c : registry()) {
        if (name == QLatin1String(c.name)) {
            // Looked for before parsing, so help appears even beside arguments that would be
            // refused.
            if (asks_for_command_help(args.mid(1))) {
                print_command_help(c, out);
                return 0;
            }
            // UsageError derives from Error, so its handler has to stand first; otherwise wrong
            // arguments would end with code 1 and no usage line. The command runs inside the try
            // too, so a UsageError it throws itself is answered the same way.
            try {
                return c.run(parse_arguments(c, args.mid(1)), out, err);
            } catch (const UsageError& e) {
                err << "kelo-cli " << name << ": " << e.message() << '\n' << usage_line(c.name) << '\n';
                return 2;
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
