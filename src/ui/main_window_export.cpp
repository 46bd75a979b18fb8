// The File menu's exports that take a layout out of the program on paper or as a picture.

#include "core/devices/kelo_device.h"
#include "core/protocol/qmk_keymap_json.h"
#include "core/util/error.h"
#include "core/util/input_file.h"
#include "core/util/json_bounds.h"
#include "core/util/private_file.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/export/cheat_sheet.h"
#include "ui/file_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

#include <nlohmann/json.hpp>

#include <QBuffer>
#include <QCoreApplication>
#include <QStatusBar>

namespace kelo {

namespace {

// Saves the selected keyboard's keymap as a PDF cheat sheet, a PNG of one layer or QMK keymap
// JSON, and reads such JSON back in. Each menu command picks a path through choose_keyboard_file
// and hands it to a second method that does the work without asking for a file. The exports build
// their whole content in memory before write_private_file is called, and report an Error from it
// in a critical box. The import goes through the keymap editor's restore and then rebuilds the
// window.
QString tr_export(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

const FileDialogRequest CHEAT_SHEET_SAVE{FileDialogRequest::Mode::Save, QStringLiteral("pdf"),
                                         QStringLiteral("PDF document (*.pdf)")};
// The two QMK requests differ only in mode, so exported files match the filter the import offers.
const FileDialogRequest QMK_KEYMAP_SAVE{FileDialogRequest::Mode::Save, QStringLiteral("json"),
                                        QStringLiteral("QMK keymap JSON (*.json)")};
const FileDialogRequest QMK_KEYMAP_OPEN{FileDialogRequest::Mode::Open, QStringLiteral("json"),
                                        QStringLiteral("QMK keymap JSON (*.json)")};
const FileDialogRequest LAYER_IMAGE_SAVE{FileDialogRequest::Mode::Save, QStringLiteral("png"),
                                         QStringLiteral("PNG image (*.png)")};

// The file an export or import works on, chosen once a keyboard is selected; empty when the user cancels, or when
// no keyboard is (the user is told `without_keyboard`).
QString choose_keyboard_file(MainWindow* window, const KeymapEditor* editor, const QString& without_keyboard,
                             const FileDialogRequest& request)
{
    // Checked before the dialog opens, so that nobody picks a file for nothing. The methods that
    // take the path dereference the editor's keyboard without a test of their own and rely on this
    // one.
    if (!editor->valid()) {
        show_information(window, QString(), without_keyboard);
        return {};
    }
    return choose_file(window, request);
}

} // namespace

void MainWindow::on_export_cheat_sheet()
{
    // keymap_editor() builds the editors if no device has yet, so the helper gets an editor to ask
    // even before a keyboard was ever opened.
    const QString path =
        choose_keyboard_file(this, keymap_editor(),
                             tr_export("Select a keyboard first: the cheat sheet shows its keymap."), CHEAT_SHEET_SAVE);
    // An empty path stands for both a cancelled dialog and no keyboard; the helper has already
    // told the user about the latter.
    if (!path.isEmpty())
        export_cheat_sheet(path);
}

void MainWindow::on_export_layer_image()
{
    const QString path = choose_keyboard_file(this, keymap_editor(),
                                              tr_export("Select a keyboard first: the image shows its current layer."),
                                              LAYER_IMAGE_SAVE);
    if (!path.isEmpty())
        export_layer_image(path);
}

void MainWindow::on_export_qmk_keymap()
{
    const QString path = choose_keyboard_file(
        this, keymap_editor(), tr_export("Select a keyboard first: its keymap is exported."), QMK_KEYMAP_SAVE);
    if (!path.isEmpty())
        export_qmk_keymap_file(path);
}

void MainWindow::on_import_qmk_keymap()
{
    const QString path = choose_keyboard_file(
        this, keymap_editor(), tr_export("Select a keyboard first: a QMK keymap is written to the selected keyboard."),
        QMK_KEYMAP_OPEN);
    if (!path.isEmpty())
        import_qmk_keymap_file(path);
}

// Needs a selected keyboard, as it dereferences the editor's keyboard at once.
void MainWindow::export_qmk_keymap_file(const QString& path)
{
    const QmkKeymapExport exported = export_qmk_keymap(*keymap_editor()->keyboard());
    try {
        // The document is indented by two spaces and ends in a newline, as text files usually do.
        write_private_file(path, QByteArray::fromStdString(exported.document.dump(2)) + '\n');
    } catch (const Error& e) {
        show_critical(this, QString(),
                      tr_export("The QMK keymap was not saved.") + QStringLiteral("\n\n") + e.message());
        return;
    }
    // Reached only once the file is written: the notices are a warning about keycodes that became
    // KC_NO, not a failed export.
    if (!exported.notices.isEmpty())
        show_warning(this, QString(),
                     tr_export("QMK has no name for these keycodes; the file holds KC_NO for them:") +
                         QStringLiteral("\n\n") + exported.notices.join(QLatin1Char('\n')));
    statusBar()->showMessage(tr_export("QMK keymap saved to %1").arg(path));
}

void MainWindow::import_qmk_keymap_file(const QString& path)
{
    // Reading, parsing and converting all come before the restore, so a file that makes one of
    // them throw never gets as far as restore_document. The size limit is the one for layout
    // files.
    const nlohmann::ordered_json document = parse_bounded_json(
        read_input_file(path, LAYOUT_FILE_MAX_BYTES, "a QMK keymap"), QStringLiteral("the QMK keymap"));
    const QmkKeymapImport imported = import_qmk_keymap(*keymap_editor()->keyboard(), document);
    // The import has been turned into a layout document, so it takes the editor's restore path,
    // with its confirmation and backup, instead of writing keycodes itself.
    const std::optional<RestoreOutcome> outcome =
        keymap_editor()->restore_document(imported.layout_document, imported.same_keyboard, imported.notices);
    // Without an outcome there is nothing to announce, and the editors are left as they are.
    if (!outcome)
        return;
    // The message claims a plain success, so it is shown only when nothing is listed as not held
    // and there is a backup path to name. The rebuild below happens either way.
    if (outcome->not_held.isEmpty() && !outcome->backup_path.isEmpty())
        statusBar()->showMessage(
            tr_export("QMK keymap imported. The layout from before is kept in %1").arg(outcome->backup_path));
    // Lets every editor show what the keyboard holds after the restore.
    rebuild();
}

void MainWindow::export_cheat_sheet(const QString& path)
{
    const Keyboard& keyboard = *keymap_editor()->keyboard();
    // Filled in by cheat_sheet_pdf through the pointer, for the message at the end.
    int pages = 0;
    const QByteArray pdf = cheat_sheet_pdf(keyboard, keymap_editor()->device()->title(), local_page_size(), &pages);
    try {
        write_private_file(path, pdf);
    } catch (const Error& e) {
        show_critical(this, QString(),
                      tr_export("The cheat sheet was not saved.") + QStringLiteral("\n\n") + e.message());
        return;
    }
    statusBar()->showMessage(tr_export("Cheat sheet saved to %1 (pages: %2)").arg(path).arg(pages));
}

void MainWindow::export_layer_image(const QString& path)
{
    const QImage image = layer_image(*keymap_editor()->keyboard(), keymap_editor()->current_layer());
    QByteArray png;
    // The buffer writes straight into png, so the picture is encoded in memory and reaches the
    // disk through write_private_file, with the same error handling as the other exports.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    try {
        write_private_file(path, png);
    } catch (const Error& e) {
        show_critical(this, QString(),
                      tr_export("The layer image was not saved.") + QStringLiteral("\n\n") + e.message());
        return;
    }
    statusBar()->showMessage(tr_export("Layer %1 saved to %2").arg(keymap_editor()->current_layer()).arg(path));
}

} // namespace kelo
