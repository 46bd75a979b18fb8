// kelo-cli backup and restore: layout files from the console, with the
// automatic backup written before a restore changes anything.

#include "cli/command.h"
#include "cli/console_input.h"
#include "cli/keyboard_session.h"
#include "cli/layout_restore.h"
#include "core/protocol/layout_backup.h"
#include "core/protocol/layout_diff.h"
#include "core/protocol/layout_restore_plan.h"
#include "core/util/error.h"
#include "core/util/input_file.h"
#include "core/util/private_file.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

namespace {

// Shown as the details of restore's help. The numbers mirror what run_restore and restore_document
// return, 3 being RESTORE_INCOMPLETE, so a change to those returns has to be repeated here.
const char* const RESTORE_EXIT_STATUS =
    "exit status: 0 restored; 3 restored, but parts of the file were not taken as they stand (listed before "
    "anything is written); 1 error or cancelled (nothing was written, unless the message says the restore "
    "stopped part-way and names the backup that undoes it); 2 wrong arguments\n";

// Asks whether to go on with another keyboard's file. Only "y" or "yes" counts as consent, in any
// letter case and with blanks around it; an empty answer, or no line to read at all, is a no, so a
// run without input does not go on to write.
bool confirmed(QTextStream& out)
{
    out << "Saved keymap belongs to a different keyboard, are you sure you want to continue? [y/N] ";
    // The prompt does not end in a newline and the stream is buffered, so without the flush the
    // program could wait for an answer to a question nobody sees.
    out.flush();
    const std::optional<QString> answer = read_console_line();
    const QString word = answer.value_or(QString()).trimmed().toLower();
    return word == QLatin1String("y") || word == QLatin1String("yes");
}

int run_backup(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    KeyboardSession session(arguments);
    if (args.size() != 1) {
        err << usage_line("backup") << '\n';
        return 2;
    }
    write_private_file(args[0], save_layout(session.keyboard()));
    out << "saved the layout of " << session.entry().title() << " to " << args[0] << '\n';
    return 0;
}

// Turns the command line into RestoreChoices and leaves the report, the question, the backup and
// the writing to restore_document, whose exit status is passed on unchanged.
int run_restore(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    KeyboardSession session(arguments);
    if (args.size() != 1) {
        err << usage_line("restore") << '\n';
        return 2;
    }
    // A file that cannot be read or is malformed is refused before any keyboard is opened.
    const nlohmann::ordered_json document =
        parse_layout_file(read_input_file(args[0], LAYOUT_FILE_MAX_BYTES, "a layout file"));
    // preview and notices keep their defaults: this command prints the report only for a dry run
    // and adds no notices of its own.
    RestoreChoices choices;
    choices.yes = arguments.has("yes");
    choices.dry_run = arguments.has("dry-run");
    // Worked out once and used twice by restore_document: for the first line of the report and to
    // decide whether to ask.
    choices.matches = layout_document_matches(session.keyboard(), document);
    return restore_document(session, document, args[0], choices, out);
}

// "kelo-cli diff FILE": what a restore of FILE would change, and whether anything would, as diff(1) answers:
// 0 nothing differs, 1 something does, 2 trouble.
int run_diff(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    // Everything thrown, also by the session's constructor, is caught here, because status 1
    // already means that something differs; an error has to come out as 2 to be told apart.
    try {
        KeyboardSession session(arguments);
        if (args.size() != 1) {
            err << usage_line("diff") << '\n';
            return 2;
        }
        const nlohmann::ordered_json document =
            parse_layout_file(read_input_file(args[0], LAYOUT_FILE_MAX_BYTES, "a layout file"));
        Keyboard& keyboard = session.keyboard();
        out << layout_diff_report(keyboard, document, session.entry().title(),
                                  layout_document_matches(keyboard, document));
        // The status comes from the comparison and not from the printed text, so a file of another
        // keyboard that would change nothing still gives 0, although the report opens with the
        // line about the mismatch.
        return diff_layout_restore(keyboard, document).differs() ? 1 : 0;
    } catch (const std::exception& e) {
        err << "kelo-cli diff: " << e.what() << '\n';
        return 2;
    }
}

int run_reboot_bootloader(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    KeyboardSession session(arguments);
    if (!args.isEmpty()) {
        err << usage_line("reboot-bootloader") << '\n';
        return 2;
    }
    Keyboard& keyboard = session.keyboard();
    {
        // The inner block limits the console form to the unlocking; it is gone again before the
        // keyboard is reset.
        ScopedUnlockForm form(std::make_shared<ConsoleUnlockForm>(out));
        Unlocker::unlock(keyboard);
    }
    reset(keyboard);
    out << session.entry().title() << " is restarting into its bootloader\n";
    return 0;
}

} // namespace

QString layout_diff_report(const Keyboard& keyboard, const nlohmann::ordered_json& document, const QString& title,
                           bool matches)
{
    QString text = diff_layout_restore(keyboard, document).text();
    if (!matches)
        text.prepend(QStringLiteral("The file belongs to a different keyboard than %1.\n").arg(title));
    return text;
}

// The order of the steps is the contract: report, end of a dry run, notices, question, and only
// then backup and writing. Both early returns tell the user that nothing was written, so no write
// may move above them.
int restore_document(KeyboardSession& session, const nlohmann::ordered_json& document, const QString& file,
                     const RestoreChoices& choices, QTextStream& out)
{
    Keyboard& keyboard = session.keyboard();
    // preview prints the same report as a dry run but carries on to the restore; with both set it
    // is printed once.
    if (choices.dry_run || choices.preview)
        out << layout_diff_report(keyboard, document, session.entry().title(), choices.matches);
    // A dry run leaves before the notices are gathered, so it ends with 0 and never with
    // RESTORE_INCOMPLETE.
    if (choices.dry_run) {
        out << "dry run: nothing was written\n";
        return 0;
    }
    // A malformed file is refused before the question is asked, and what
    // will not be taken as it stands is shown before anything is written.
    QStringList notices = choices.notices + layout_restore_notices(keyboard, document);
    // Notices do not stop the restore. They are shown now and looked at again at the end, where
    // they turn a status of 0 into RESTORE_INCOMPLETE.
    if (!notices.isEmpty()) {
        out << "not taken as the file has it:\n";
        for (const QString& notice : notices) {
            out << "  " << notice << '\n';
        }
        out.flush();
    }
    // The tests run from left to right, so console input is read only for another keyboard's file
    // without --yes.
    if (!choices.yes && !choices.matches && !confirmed(out)) {
        out << "\nrestore cancelled, nothing was written\n";
        return 1;
    }

    ScopedUnlockForm form(std::make_shared<ConsoleUnlockForm>(out));
    // The callback reports where the backup went and flushes at once, so the path is already on
    // the screen if a later step of the restore throws.
    const RestoreOutcome outcome =
        restore_layout_with_backup(keyboard, document, session.entry().title(), [&out](const QString& path) {
            out << "saved automatic backup of the current layout to " << path << '\n';
            out.flush();
        });
    // Tested before the notices, because it is the graver result: the keyboard was read back and
    // some sections do not hold what was written. The message then names those sections and the
    // backup, and does not claim a restore.
    if (!outcome.not_held.isEmpty()) {
        out << file << " is not restored onto " << session.entry().title()
            << ": read back, the keyboard does not hold what was written in " << outcome.not_held.join(", ")
            << "; the layout from before is in " << outcome.backup_path << '\n';
        return RESTORE_INCOMPLETE;
    }
    if (!notices.isEmpty()) {
        out << "restored " << file << " onto " << session.entry().title() << " except as listed above\n";
        return RESTORE_INCOMPLETE;
    }
    out << "restored " << file << " onto " << session.entry().title() << '\n';
    return 0;
}

KELO_CLI_COMMAND(backup, "backup", KELO_KEYBOARD_OPTIONS " FILE", "saves the keyboard's whole layout to a layout file",
                 with_keyboard_options(), run_backup);
KELO_CLI_COMMAND_WITH_DETAILS(
    restore, "restore", KELO_KEYBOARD_OPTIONS " [--yes] [--dry-run] FILE",
    "writes a layout file to the keyboard, after an automatic backup of the current layout; asks first "
    "when the file belongs to another keyboard unless --yes; exits with 3 when parts of the file are "
    "not taken as they stand (listed); --dry-run prints what it would change and writes nothing",
    RESTORE_EXIT_STATUS, with_keyboard_options({{"yes"}, {"dry-run"}}), run_restore);
KELO_CLI_COMMAND_WITH_DETAILS(diff, "diff", KELO_KEYBOARD_OPTIONS " FILE",
                              "prints what a restore of a layout file would change on the keyboard, section by "
                              "section",
                              "exit status: 0 nothing differs; 1 something differs; 2 wrong arguments or an error\n",
                              with_keyboard_options(), run_diff);
KELO_CLI_COMMAND(reboot_bootloader, "reboot-bootloader", KELO_KEYBOARD_OPTIONS,
                 "unlocks the keyboard, then restarts it into its bootloader", with_keyboard_options(),
                 run_reboot_bootloader);

} // namespace kelo::cli
