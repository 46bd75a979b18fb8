// The main window's menu bar and the commands behind it: layout files,
// definitions from outside the keyboard, the keyboard's lock, the keyboard
// language, the theme, the information boxes and help.

#include "core/devices/autorefresh.h"
#include "core/devices/kelo_device.h"
#include "core/keycodes/keymaps.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_gone.h"
#include "core/protocol/unlocker.h"
#include "core/util/error.h"
#include "core/util/input_file.h"
#include "core/util/private_file.h"
#include "ui/about_keyboard.h"
#include "ui/app_context.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/file_dialog.h"
#include "ui/keyboard_history.h"
#include "ui/keyboard_left.h"
#include "ui/logger.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/product.h"
#include "ui/themes.h"
#include "ui/uncaught_hook.h"
#include "ui/window_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QUrl>

namespace kelo {

namespace {

// The English text is itself the key of the lookup within `context`, and it is what is shown when
// no translation is found.
QString tr_in(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// The two layout requests share suffix and filter, so what is saved through one is offered by the
// other.
const FileDialogRequest LAYOUT_FILE_OPEN{FileDialogRequest::Mode::Open, QStringLiteral("klt"),
                                         QStringLiteral("Kelo layout (*.klt)")};
const FileDialogRequest LAYOUT_FILE_SAVE{FileDialogRequest::Mode::Save, QStringLiteral("klt"),
                                         QStringLiteral("Kelo layout (*.klt)")};
const FileDialogRequest DEFINITION_FILE_OPEN{FileDialogRequest::Mode::Open, QStringLiteral("json"),
                                             QStringLiteral("VIA layout JSON (*.json)")};

} // namespace

void MainWindow::init_menu()
{
    actions_ = new WindowActions(this);
    // Every command runs guarded: an error ends in the error box and the
    // window goes on.
    const auto run = [this](QAction* action, const char* where, auto operation) {
        connect(action, &QAction::triggered, this, guarded(where, [this, operation] { (this->*operation)(); }));
    };
    run(actions_->load_layout, "MainWindow::on_layout_load", &MainWindow::on_layout_load);
    run(actions_->save_layout, "MainWindow::on_layout_save", &MainWindow::on_layout_save);
    run(actions_->export_cheat_sheet, "MainWindow::on_export_cheat_sheet", &MainWindow::on_export_cheat_sheet);
    run(actions_->export_layer_image, "MainWindow::on_export_layer_image", &MainWindow::on_export_layer_image);
    run(actions_->export_qmk_keymap, "MainWindow::on_export_qmk_keymap", &MainWindow::on_export_qmk_keymap);
    run(actions_->import_qmk_keymap, "MainWindow::on_import_qmk_keymap", &MainWindow::on_import_qmk_keymap);
    run(actions_->sideload_json, "MainWindow::on_sideload_json", &MainWindow::on_sideload_json);
    run(actions_->download_via_stack, "MainWindow::load_via_stack_json", &MainWindow::load_via_stack_json);
    run(actions_->load_dummy, "MainWindow::on_load_dummy", &MainWindow::on_load_dummy);
    // Closing stores the window's geometry.
    run(actions_->exit, "MainWindow::close", &QWidget::close);
    run(actions_->undo, "MainWindow::undo_change", &MainWindow::undo_change);
    run(actions_->redo, "MainWindow::redo_change", &MainWindow::redo_change);
    run(actions_->unlock, "MainWindow::unlock_keyboard", &MainWindow::unlock_keyboard);
    run(actions_->lock, "MainWindow::lock_keyboard", &MainWindow::lock_keyboard);
    run(actions_->reboot_to_bootloader, "MainWindow::reboot_to_bootloader", &MainWindow::reboot_to_bootloader);
    run(actions_->about_keyboard, "MainWindow::about_keyboard", &MainWindow::about_keyboard);
    run(actions_->about_kelo, "MainWindow::about_kelo", &MainWindow::about_kelo);
    run(actions_->open_log_folder, "MainWindow::open_log_folder", &MainWindow::open_log_folder);
    run(actions_->report_problem, "MainWindow::report_problem", &MainWindow::report_problem);

#ifdef Q_OS_WASM
    // The web build has no files of its own: the entries exist but sit in no
    // menu, so their shortcuts do nothing.
    QWidget* file_menu = this;
#else
    QMenu* file_menu = menuBar()->addMenu(tr_in("Menu", "File"));
#endif
    file_menu->addActions({actions_->load_layout, actions_->save_layout, actions_->export_cheat_sheet,
                           actions_->export_layer_image, actions_->export_qmk_keymap, actions_->import_qmk_keymap});
#ifndef Q_OS_WASM
    file_menu->addSeparator();
#endif
    file_menu->addActions({actions_->sideload_json, actions_->download_via_stack, actions_->load_dummy});
#ifndef Q_OS_WASM
    file_menu->addSeparator();
#endif
    file_menu->addAction(actions_->exit);

    QMenu* edit_menu = menuBar()->addMenu(tr_in("Menu", "Edit"));
    edit_menu->addActions({actions_->undo, actions_->redo});
    connect(history_, &KeyboardHistory::state_changed, this, [this] { update_edit_actions(); });
    update_edit_actions();

    // The language of key labels: the stored one (by id, or by the name
    // older settings hold) is applied again and stored again, by id; a value
    // no entry has marks the first, which changes no label.
    QMenu* layout_menu = menuBar()->addMenu(tr_in("Menu", "Keyboard layout"));
    const KeymapDef* stored_keymap = find_keymap(settings_.value(QStringLiteral("keymap")).toString());
    const QList<QAction*> languages = actions_->keyboard_layouts->actions();
    bool marked = false;
    for (int index = 0; index < languages.size(); ++index) {
        QAction* action = languages[index];
        connect(action, &QAction::triggered, this,
                guarded("MainWindow::change_keyboard_layout", [this, index] { change_keyboard_layout(index); }));
        if (!marked && &KEYMAPS[static_cast<size_t>(index)] == stored_keymap) {
            change_keyboard_layout(index);
            action->setChecked(true);
            marked = true;
        }
        layout_menu->addAction(action);
    }
    if (!marked)
        languages.front()->setChecked(true);

    security_menu_ = menuBar()->addMenu(tr_in("Menu", "Security"));
    security_menu_->setObjectName(QStringLiteral("security_menu"));
    security_menu_->addActions({actions_->unlock, actions_->lock});
    security_menu_->addSeparator();
    security_menu_->addAction(actions_->reboot_to_bootloader);
    // Shown by rebuild() while a keyboard is selected.
    security_menu_->menuAction()->setVisible(false);

#ifndef Q_OS_WASM
    QMenu* theme_menu = menuBar()->addMenu(tr_in("Menu", "Theme"));
    const QString current_theme = get_theme();
    for (QAction* action : actions_->themes->actions()) {
        const QString name = action->data().toString();
        action->setChecked(name == current_theme);
        connect(action, &QAction::triggered, this, guarded("MainWindow::set_theme", [this, name] { set_theme(name); }));
        theme_menu->addAction(action);
    }
    if (!actions_->themes->checkedAction())
        actions_->themes->actions().front()->setChecked(true);
#endif

    QMenu* about_menu = menuBar()->addMenu(tr_in("Menu", "About"));
    // Its text names the keyboard; rebuild() sets it and shows it for keyboards.
    about_menu->addActions({actions_->about_keyboard, actions_->about_kelo});

    QMenu* help_menu = menuBar()->addMenu(tr_in("Menu", "Help"));
    help_menu->addActions({actions_->open_log_folder, actions_->report_problem});
}

void MainWindow::on_layout_load()
{
    if (!keymap_editor()->valid()) {
        show_information(this, QString(),
                         tr_in("MainWindow", "Select a keyboard first: a layout file is restored "
                                             "onto the selected keyboard."));
        return;
    }
    const QString path = choose_file(this, LAYOUT_FILE_OPEN);
    if (!path.isEmpty())
        load_layout_file(path);
}

void MainWindow::load_layout_file(const QString& path)
{
    const QByteArray data = read_input_file(path, LAYOUT_FILE_MAX_BYTES, "a layout file");
    const std::optional<RestoreOutcome> outcome = keymap_editor()->restore_layout(data);
    if (!outcome)
        return;
    if (!outcome->not_held.isEmpty())
        statusBar()->showMessage(tr_in("MainWindow", "Layout not restored: the keyboard does not hold the file."));
    else if (!outcome->backup_path.isEmpty())
        statusBar()->showMessage(
            tr_in("MainWindow", "Layout restored. The layout from before is kept in %1").arg(outcome->backup_path));
    rebuild();
}

void MainWindow::on_layout_save()
{
    if (!keymap_editor()->valid()) {
        show_information(this, QString(),
                         tr_in("MainWindow", "Select a keyboard first: the layout of the selected keyboard is saved."));
        return;
    }
    const QString path = choose_file(this, LAYOUT_FILE_SAVE);
    if (!path.isEmpty())
        save_layout_file(path);
}

void MainWindow::save_layout_file(const QString& path)
{
    // Kept outside the try: an error while the layout is gathered goes to the guarded wrapper, and
    // the message below is used only for errors of the write.
    const QByteArray data = keymap_editor()->save_layout();
    try {
        write_private_file(path, data);
    } catch (const Error& e) {
        show_critical(this, QString(),
                      tr_in("MainWindow", "The layout was not saved; a file that was there is unchanged.") +
                          QStringLiteral("\n\n") + e.message());
        return;
    }
    // Reached only when the write raised no error.
    statusBar()->showMessage(tr_in("MainWindow", "Layout saved to %1").arg(path));
}

void MainWindow::on_sideload_json()
{
    const QString path = choose_file(this, DEFINITION_FILE_OPEN);
    // Differs from on_load_dummy only in where the data goes and in how the file is described;
    // dialog and size limit are the same.
    if (!path.isEmpty())
        autorefresh_->sideload_via_json(read_input_file(path, DEFINITION_FILE_MAX_BYTES, "a VIA definition"));
}

void MainWindow::on_load_dummy()
{
    const QString path = choose_file(this, DEFINITION_FILE_OPEN);
    if (!path.isEmpty())
        autorefresh_->load_dummy(read_input_file(path, DEFINITION_FILE_MAX_BYTES, "a keyboard definition"));
}

void MainWindow::update_edit_actions()
{
    actions_->set_history(history_->undo_text(), history_->redo_text());
}

void MainWindow::undo_change()
{
    history_->undo();
}

void MainWindow::redo_change()
{
    history_->redo();
}

void MainWindow::unlock_keyboard()
{
    Keyboard* keyboard = current_keyboard();
    if (!keyboard)
        return;
    try {
        Unlocker::unlock(*keyboard);
    } catch (const KeyboardGone& gone) {
        tell_keyboard_left(this, gone);
    }
}

void MainWindow::lock_keyboard()
{
    if (Keyboard* keyboard = current_keyboard())
        keyboard->lock();
}

void MainWindow::reboot_to_bootloader()
{
    Keyboard* keyboard = current_keyboard();
    if (!keyboard)
        return;
    // The dialog ends without an unlock only when the keyboard stopped
    // answering, which the user has been told: there is nothing to reboot.
    try {
        if (Unlocker::unlock(*keyboard) != 1)
            return;
    } catch (const KeyboardGone& gone) {
        tell_keyboard_left(this, gone);
        return;
    }
    kelo::reset(*keyboard);
}

void MainWindow::about_kelo()
{
    MessageBoxRequest request;
    request.title = tr_in("MenuAbout", "About Kelo");
    request.text = about_kelo_text(appctx_.version());
    // The text is rendered as HTML, so a literal "<" or "&" in it would have to be escaped.
    request.text_format = Qt::RichText;
    show_message_box(this, request);
}

void MainWindow::open_log_folder()
{
    const QString folder = log_folder();
    // The folder exists once the logger has started; a window started without it (tests) makes it here so that
    // the file manager opens something.
    QDir().mkpath(folder);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        show_information(this, QString(),
                         tr_in("MenuHelp", "No program could open the folder. The log is kept in %1")
                             .arg(QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("kelo.log")))));
}

void MainWindow::report_problem()
{
    const QString log = QDir::toNativeSeparators(QDir(log_folder()).filePath(QStringLiteral("kelo.log")));
    const QString text =
        tr_in("MenuHelp", "Please say what you did, what you expected and what happened, and attach the log, %1. "
                          "Open the page for reports now?")
            .arg(log);
    if (ask_question(this, tr_in("MenuHelp", "Report a problem"), text) != QMessageBox::Yes)
        return;
    const QUrl address(
        settings_.value(QStringLiteral("report_problem_url"), QString::fromLatin1(REPORT_PROBLEM_PAGE)).toString());
    if (!QDesktopServices::openUrl(address))
        show_information(this, QString(), tr_in("MenuHelp", "No program could open %1.").arg(address.toString()));
}

void MainWindow::about_keyboard()
{
    // The cast gives null both for no device and for a device of another kind, so one check covers
    // the two.
    const auto* device = dynamic_cast<const KeloKeyboard*>(autorefresh_->current_device().get());
    if (!device || !device->keyboard())
        return;
    // Replaces and so destroys the dialog of an earlier call. The member is destroyed before the
    // window deletes its children, so having both an owner and a parent does not delete it twice.
    about_keyboard_dialog_ = std::make_unique<AboutKeyboard>(*device, this);
    // Must come before show(), since it has no effect on a visible window. show() returns at once,
    // which is why the dialog lives in a member and not in a local variable.
    about_keyboard_dialog_->setModal(true);
    about_keyboard_dialog_->show();
}

} // namespace kelo
