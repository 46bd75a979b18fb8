// kelo-cli export and import: the keymap to and from QMK's keymap JSON, and
// the cheat sheet to print.

#include "cli/cheat_sheet_export.h"
#include "cli/command.h"
#include "cli/keyboard_session.h"
#include "cli/layout_restore.h"
#include "core/protocol/qmk_keymap_json.h"
#include "core/util/input_file.h"
#include "core/util/json_bounds.h"
#include "core/util/private_file.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

namespace {

int run_export(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    KeyboardSession session(arguments);
    const bool pdf = arguments.has("pdf");
    // Exactly one of the two formats must be chosen: with both options the comparison is true ==
    // true, with neither it is false == false, and either case ends in the usage line. The session
    // has not been asked for its keyboard yet, so a wrong call opens nothing.
    if (pdf == arguments.has("qmk-json") || args.size() != 1) {
        err << usage_line("export") << '\n';
        return 2;
    }
    if (pdf)
        return export_cheat_sheet(arguments, session, out, err);
    // The first use of the session on this path, so the keyboard is found and loaded here, and a
    // failure leaves before any file is written.
    const QmkKeymapExport exported = export_qmk_keymap(session.keyboard());
    write_private_file(args[0], QByteArray::fromStdString(exported.document.dump(2)) + '\n');
    // Notices are printed once the file is written and do not change the exit status: an export
    // with notices still returns 0.
    for (const QString& notice : exported.notices)
        out << notice << '\n';
    // entry() returns the keyboard that was opened for the export; it is not opened a second time.
    out << "saved the keymap of " << session.entry().title() << " as a QMK keymap to " << args[0] << '\n';
    return 0;
}

// Converts the QMK file into a layout document for the connected keyboard and leaves the writing
// to restore_document, whose result becomes the exit status.
int run_import(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    KeyboardSession session(arguments);
    if (!arguments.has("qmk-json") || args.size() != 1) {
        err << usage_line("import") << '\n';
        return 2;
    }
    // A file that cannot be read is refused before any keyboard is opened.
    const nlohmann::ordered_json document =
        parse_bounded_json(read_input_file(args[0], LAYOUT_FILE_MAX_BYTES, "a QMK keymap"), "the QMK keymap");
    // The conversion needs the connected keyboard, so this call opens it; by now the file has been
    // read and parsed.
    const QmkKeymapImport imported = import_qmk_keymap(session.keyboard(), document);
    if (!imported.same_keyboard)
        out << "The QMK keymap is for \"" << imported.file_keyboard << "\", this keyboard is \""
            << qmk_keyboard_name(session.keyboard()) << "\".\n";
    // A file for another keyboard is not refused here. The mismatch travels on in matches, beside
    // the user's --yes and --dry-run, and the notices of the conversion go along to be handled
    // with the restore.
    RestoreChoices choices;
    choices.yes = arguments.has("yes");
    choices.dry_run = arguments.has("dry-run");
    choices.matches = imported.same_keyboard;
    choices.preview = true;
    choices.notices = imported.notices;
    return restore_document(session, imported.layout_document, args[0], choices, out);
}

} // namespace

KELO_CLI_COMMAND(export, "export", KELO_KEYBOARD_OPTIONS " (--qmk-json | --pdf) FILE",
                 "saves the keymap and encoders as QMK keymap JSON, listing keycodes QMK has no name for; or, with "
                 "--pdf, a cheat sheet to print: a page per layer that is not empty, then the macros and entries set",
                 with_keyboard_options({{"qmk-json"}, {"pdf"}}), run_export);
KELO_CLI_COMMAND(import, "import", KELO_KEYBOARD_OPTIONS " --qmk-json [--yes] [--dry-run] FILE",
                 "writes the keymap and encoders of a QMK keymap JSON file to the keyboard, after an automatic "
                 "backup; prints what will change, lists names Kelo does not know, asks first when the file "
                 "names another keyboard unless --yes",
                 with_keyboard_options({{"qmk-json"}, {"yes"}, {"dry-run"}}), run_import);

} // namespace kelo::cli
