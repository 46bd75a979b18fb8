// kelo-cli export and import: the keymap to and from QMK's keymap JSON.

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

const QString QMK_JSON = QStringLiteral("--qmk-json");

int run_export(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    const bool qmk_json = take_flag(args, QMK_JSON);
    KeyboardSession session(args);
    if (!qmk_json || args.size() != 1) {
        err << usage_line("export") << '\n';
        return 2;
    }
    const QmkKeymapExport exported = export_qmk_keymap(session.keyboard());
    write_private_file(args[0], QByteArray::fromStdString(exported.document.dump(2)) + '\n');
    for (const QString& notice : exported.notices)
        out << notice << '\n';
    out << "saved the keymap of " << session.entry().title() << " as a QMK keymap to " << args[0] << '\n';
    return 0;
}

int run_import(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    const bool qmk_json = take_flag(args, QMK_JSON);
    const bool yes = take_flag(args, QStringLiteral("--yes"));
    const bool dry_run = take_flag(args, QStringLiteral("--dry-run"));
    KeyboardSession session(args);
    if (!qmk_json || args.size() != 1) {
        err << usage_line("import") << '\n';
        return 2;
    }
    // A file that cannot be read is refused before any keyboard is opened.
    const nlohmann::ordered_json document =
        parse_bounded_json(read_input_file(args[0], LAYOUT_FILE_MAX_BYTES, "a QMK keymap"), "the QMK keymap");
    const QmkKeymapImport imported = import_qmk_keymap(session.keyboard(), document);
    if (!imported.same_keyboard)
        out << "The QMK keymap is for \"" << imported.file_keyboard << "\", this keyboard is \""
            << qmk_keyboard_name(session.keyboard()) << "\".\n";
    RestoreChoices choices;
    choices.yes = yes;
    choices.dry_run = dry_run;
    choices.matches = imported.same_keyboard;
    choices.preview = true;
    choices.notices = imported.notices;
    return restore_document(session, imported.layout_document, args[0], choices, out);
}

} // namespace

KELO_CLI_COMMAND(export, "export", KELO_KEYBOARD_OPTIONS " --qmk-json FILE",
                 "saves the keymap and encoders as QMK keymap JSON; lists keycodes QMK has no name for", run_export);
KELO_CLI_COMMAND(import, "import", KELO_KEYBOARD_OPTIONS " --qmk-json [--yes] [--dry-run] FILE",
                 "writes the keymap and encoders of a QMK keymap JSON file to the keyboard, after an automatic "
                 "backup; prints what will change, lists names Kelo does not know, asks first when the file "
                 "names another keyboard unless --yes",
                 run_import);

} // namespace kelo::cli
