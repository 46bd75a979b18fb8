// The File menu's exports that take a layout out of the program on paper or as a picture.

#include "core/devices/kelo_device.h"
#include "core/util/error.h"
#include "core/util/private_file.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/export/cheat_sheet.h"
#include "ui/file_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QStatusBar>

namespace kelo {

namespace {

QString tr_export(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

const FileDialogRequest CHEAT_SHEET_SAVE{FileDialogRequest::Mode::Save, QStringLiteral("pdf"),
                                         QStringLiteral("PDF document (*.pdf)")};
const FileDialogRequest LAYER_IMAGE_SAVE{FileDialogRequest::Mode::Save, QStringLiteral("png"),
                                         QStringLiteral("PNG image (*.png)")};

} // namespace

void MainWindow::on_export_cheat_sheet()
{
    if (!keymap_editor()->valid()) {
        show_information(this, QString(), tr_export("Select a keyboard first: the cheat sheet shows its keymap."));
        return;
    }
    const QString path = choose_file(this, CHEAT_SHEET_SAVE);
    if (!path.isEmpty())
        export_cheat_sheet(path);
}

void MainWindow::on_export_layer_image()
{
    if (!keymap_editor()->valid()) {
        show_information(this, QString(), tr_export("Select a keyboard first: the image shows its current layer."));
        return;
    }
    const QString path = choose_file(this, LAYER_IMAGE_SAVE);
    if (!path.isEmpty())
        export_layer_image(path);
}

void MainWindow::export_cheat_sheet(const QString& path)
{
    const Keyboard& keyboard = *keymap_editor()->keyboard();
    int pages = 0;
    const QByteArray pdf = cheat_sheet_pdf(keyboard, keymap_editor()->device()->title(), local_page_size(), &pages);
    try {
        write_private_file(path, pdf);
    } catch (const Error& e) {
        show_critical(this, QString(), tr_export("The cheat sheet was not saved.") + QStringLiteral("\n\n") + e.message());
        return;
    }
    statusBar()->showMessage(tr_export("Cheat sheet saved to %1 (pages: %2)").arg(path).arg(pages));
}

void MainWindow::export_layer_image(const QString& path)
{
    const QImage image = layer_image(*keymap_editor()->keyboard(), keymap_editor()->current_layer());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    try {
        write_private_file(path, png);
    } catch (const Error& e) {
        show_critical(this, QString(), tr_export("The layer image was not saved.") + QStringLiteral("\n\n") + e.message());
        return;
    }
    statusBar()->showMessage(tr_export("Layer %1 saved to %2").arg(keymap_editor()->current_layer()).arg(path));
}

} // namespace kelo
