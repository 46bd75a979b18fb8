// kelo-cli backup and restore: layout files from the console, with the
// automatic backup written before a restore changes anything.

#include "cli/command.h"
#include "cli/console_input.h"
#include "cli/input_file.h"
#include "cli/keyboard_session.h"
#include "core/protocol/layout_backup.h"
#include "core/util/error.h"

#include <QSaveFile>

namespace kelo::cli {

namespace {

// Takes `flag` out of `args`; true when it was there.
bool take_flag(QStringList& args, const QString& flag)
{
    return args.removeAll(flag) > 0;
}

bool confirmed(QTextStream& out)
{
    out << "Saved keymap belongs to a different keyboard, are you sure you want to continue? [y/N] ";
    out.flush();
    const std::optional<QString> answer = read_console_line();
    const QString word = answer.value_or(QString()).trimmed().toLower();
    return word == QLatin1String("y") || word == QLatin1String("yes");
}

int run_backup(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    KeyboardSession session(args);
    if (args.size() != 1) {
        err << "usage: kelo-cli backup [--device PATH] FILE\n";
        return 2;
    }
    const QByteArray content = session.keyboard().save_layout();
    QSaveFile file(args[0]);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        throw Error(QStringLiteral("cannot write %1: %2").arg(args[0], file.errorString()));
    }
    out << "saved the layout of " << session.entry().title() << " to " << args[0] << '\n';
    return 0;
}

int run_restore(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    const bool yes = take_flag(args, QStringLiteral("--yes"));
    KeyboardSession session(args);
    if (args.size() != 1) {
        err << "usage: kelo-cli restore [--device PATH] [--yes] FILE\n";
        return 2;
    }
    Keyboard& keyboard = session.keyboard();
    const nlohmann::ordered_json document = parse_layout_file(read_input_file(args[0]));
    // A malformed file is refused before the question is asked.
    keyboard.check_layout_document(document);
    if (!yes && !keyboard.layout_document_matches(document) && !confirmed(out)) {
        out << "\nrestore cancelled, nothing was written\n";
        return 1;
    }

    ScopedUnlockForm form(std::make_shared<ConsoleUnlockForm>(out));
    restore_layout_with_backup(keyboard, document, session.entry().title(), [&out](const QString& path) {
        out << "saved automatic backup of the current layout to " << path << '\n';
        out.flush();
    });
    out << "restored " << args[0] << " onto " << session.entry().title() << '\n';
    return 0;
}

int run_reboot_bootloader(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    KeyboardSession session(args);
    if (!args.isEmpty()) {
        err << "usage: kelo-cli reboot-bootloader [--device PATH]\n";
        return 2;
    }
    Keyboard& keyboard = session.keyboard();
    {
        ScopedUnlockForm form(std::make_shared<ConsoleUnlockForm>(out));
        Unlocker::unlock(keyboard);
    }
    keyboard.reset();
    out << session.entry().title() << " is restarting into its bootloader\n";
    return 0;
}

} // namespace

KELO_CLI_COMMAND(backup, "backup", "[--device PATH] FILE", "saves the keyboard's whole layout to a layout file",
                 run_backup);
KELO_CLI_COMMAND(restore, "restore", "[--device PATH] [--yes] FILE",
                 "writes a layout file to the keyboard, after an automatic backup of the current layout; asks first "
                 "when the file belongs to another keyboard unless --yes",
                 run_restore);
KELO_CLI_COMMAND(reboot_bootloader, "reboot-bootloader", "[--device PATH]",
                 "unlocks the keyboard, then restarts it into its bootloader", run_reboot_bootloader);

} // namespace kelo::cli
