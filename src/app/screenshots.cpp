// kelo-screenshots: opens Kelo's main window on the keyboard found through
// the usual device discovery (a simulated one, for scripts/screenshots) and
// saves pictures of what a user sees, in the light and dark themes: the
// Keymap and Layout tabs, a selected inner part of a masked key, the keycode
// search, the any-keycode dialog, every menu opened, the unlock dialog half
// way, the Matrix tester with keys pressed and highlighted, and the two
// information dialogs, and for a keyboard that declares the bootloader a
// firmware update in the Firmware updater tab, and for a full-size keyboard that keyboard opened while another tab
// was current and the tray open in a window of the default size. NAME "flash-fails" saves only the Firmware
// updater tab after a transfer that failed. The keyboard is expected to hold its unlock keys down
// (kelo-sim --pressed), so the unlock runs by itself.
//
//     kelo-screenshots OUTDIR NAME
//
// Pictures are OUTDIR/NAME-<view>-<theme>.png; with NAME "no-device" and no
// keyboard present, the empty window is saved as OUTDIR/no-device-<theme>.png (with NAME "blocked", the window
// before a keyboard it cannot open, as OUTDIR/blocked-<theme>.png). The window is the program's
// own; only the driving (tab changes, selection) happens here.
// The Tap Dance, Combos and Key Overrides tabs are saved for keyboards that have them.

#include "core/devices/autorefresh.h"
#include "core/devices/kelo_device.h"
#include "core/firmware/firmware_package.h"
#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/via_features.h"
#include "core/util/error.h"
#include "ui/about_keyboard.h"
#include "ui/app_context.h"
#include "ui/constants.h"
#include "ui/editor_container.h"
#include "ui/editors/custom_menu/custom_menu_editor.h"
#include "ui/editors/firmware/firmware_flasher.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/editors/keymap/layer_menu.h"
#include "ui/editors/layout_options/layout_editor.h"
#include "ui/editors/macro/macro_action_ui.h"
#include "ui/editors/macro/macro_recorder.h"
#include "ui/editors/macro/macro_tab.h"
#include "ui/editors/matrix_test/matrix_test.h"
#include "ui/file_dialog.h"
#include "ui/macro_recorder/recorder_window.h"
#include "ui/main_window.h"
#include "ui/textbox_window.h"
#include "ui/themes.h"
#include "ui/uncaught_hook.h"
#include "ui/unlocker_dialog.h"
#include "ui/widgets/any_keycode_dialog.h"
#include "ui/widgets/filtered_tabbed_keycodes.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/square_button.h"
#include "ui/widgets/tab_widget_with_keycodes.h"
#include "ui/widgets/tabbed_keycodes.h"
#include "ui/window_actions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <utility>

using namespace kelo;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

bool save(QWidget& window, const QString& path)
{
    settle();
    const bool ok = window.grab().save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(path));
    return ok;
}

// The window together with `other` (a dialog or menu, a window of its own), as the screen shows them.
bool save_with(QWidget& window, const QRect& other, const QString& path)
{
    const QRect area = window.frameGeometry().united(other);
    const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const bool ok = shot.save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(path));
    return ok;
}

// Opens each menu of the menu bar in turn and saves it drawn over the window. The two are drawn by Qt rather
// than taken from the screen: a menu is a popup that the window system may not have drawn yet, or may close.
// `only` names the one menu to save (its title); empty saves them all.
bool save_menus(MainWindow& window, const std::function<QString(const QString&)>& path, const QString& only = {})
{
    bool ok = true;
    for (QAction* action : window.menuBar()->actions()) {
        QMenu* menu = action->menu();
        if (!menu || !action->isVisible() || (!only.isEmpty() && menu->title() != only))
            continue;
        window.menuBar()->setActiveAction(action);
        menu->popup(window.menuBar()->mapToGlobal(window.menuBar()->actionGeometry(action).bottomLeft()));
        settle();
        QPixmap shot = window.grab();
        const QPoint at = menu->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0));
        QPixmap canvas(shot.size().expandedTo(QSize(at.x() + menu->width(), at.y() + menu->height())));
        canvas.fill(Qt::black);
        {
            QPainter painter(&canvas);
            painter.drawPixmap(0, 0, shot);
            painter.drawPixmap(at, menu->grab());
        }
        const QString file =
            path(QStringLiteral("menu-") +
                 menu->title().remove(QLatin1Char('&')).toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
        const bool saved = canvas.save(file);
        std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
        ok &= saved;
        menu->hide();
        window.menuBar()->setActiveAction(nullptr);
        settle();
    }
    return ok;
}

// The menu of layer 1's button with its "Move" submenu open, then the question a move asks, each drawn over the
// window. Nothing is written: the menu is only shown and the question only drawn.
bool save_layer_tools(MainWindow& window, const std::function<QString(const QString&)>& path)
{
    KeymapEditor& keymap = *window.keymap_editor();
    Keyboard* keyboard = keymap.keyboard();
    if (!keyboard || keyboard->layers() < 4)
        return true;
    const std::unique_ptr<QMenu> menu(keymap.layer_menu(1));
    QWidget* button = keymap.layer_buttons()[1];
    menu->popup(button->mapToGlobal(button->rect().center()));
    settle();
    QMenu* move = nullptr;
    QAction* move_action = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Move"))) {
            move = action->menu();
            move_action = action;
        }
    }
    if (move) {
        menu->setActiveAction(move_action);
        move->popup(menu->mapToGlobal(menu->actionGeometry(move_action).topRight()));
        settle();
    }
    const QPixmap shot = window.grab();
    const auto over_window = [&](std::initializer_list<QWidget*> popups) {
        QPixmap canvas(shot.size());
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        painter.drawPixmap(0, 0, shot);
        for (QWidget* popup : popups) {
            if (popup)
                painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)), popup->grab());
        }
        return canvas;
    };
    const QString menu_file = path(QStringLiteral("layer-menu"));
    bool ok = over_window({menu.get(), move}).save(menu_file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(menu_file));
    if (move)
        move->hide();
    menu->hide();
    settle();

    QMessageBox question(QMessageBox::Question, QString(), layer_plan_preview(plan_layer_move(*keyboard, 1, 3)),
                         QMessageBox::Yes | QMessageBox::No, &window);
    question.show();
    settle();
    question.move(window.mapToGlobal(window.rect().center()) - question.rect().center());
    settle();
    const QString question_file = path(QStringLiteral("layer-preview"));
    const bool saved = over_window({&question}).save(question_file);
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(question_file));
    question.hide();
    return ok && saved;
}

// Locks the keyboard and unlocks it again from the Security menu; the
// picture is taken once the progress bar is a third full.
bool save_unlock(MainWindow& window, const QString& path)
{
    window.lock_keyboard();
    window.unlock_form().set_poll_interval(40);
    bool saved = false;
    bool ok = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        UnlockerDialog* dialog = window.unlock_form().dialog();
        if (saved || !dialog || dialog->progress()->maximum() <= 1 ||
            dialog->progress()->value() * 3 < dialog->progress()->maximum())
            return;
        saved = true;
        dialog->repaint();
        ok = save_with(window, dialog->frameGeometry(), path);
    });
    watch.start(10);
    window.unlock_keyboard();
    window.unlock_form().set_poll_interval(UNLOCK_POLL_INTERVAL_MS);
    if (!saved)
        std::fprintf(stderr, "the unlock never got a third of the way: %s\n", qPrintable(path));
    return ok;
}

// The "About Kelo" box waits for the user; it is saved and closed from a timer.
bool save_about_kelo(MainWindow& window, const QString& path)
{
    bool ok = false;
    QTimer::singleShot(300, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            std::fprintf(stderr, "no About box to save: %s\n", qPrintable(path));
            return;
        }
        ok = save_with(window, box->frameGeometry(), path);
        box->accept();
    });
    window.about_kelo();
    return ok;
}

// The error box as a failed write leaves it, then with its details open.
bool save_error_box(MainWindow& window, const std::function<QString(const char*)>& path)
{
    QString text;
    try {
        throw Error("failed to communicate with the device");
    } catch (...) {
        text = format_uncaught(QStringLiteral("Traceback (most recent call last):\n") + capture_stack_trace() +
                                   QStringLiteral("\n  in KeymapEditor::set_key"),
                               describe_current_exception());
    }
    bool ok = false;
    QTimer::singleShot(300, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            std::fputs("no error box to save\n", stderr);
            return;
        }
        ok = save_with(window, box->frameGeometry(), path("error-box"));
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                button->click();
        settle();
        ok &= save_with(window, box->frameGeometry(), path("error-box-details"));
        box->accept();
    });
    show_exception_box(text);
    return ok;
}

// Reports no keys: the recorder window is shown without starting the real recorder (pkexec).
class IdleKeySource : public KeyEventSource {
public:
    void start() override {}
    void stop() override {}
};

// The Macros tab with a macro of every action kind, then with more than the keyboard's memory (red count), the
// text window over it, and a recording under way with the recorder window at the top of the screen. The edits are
// reverted afterwards; nothing is saved to the keyboard.
bool save_macros(MainWindow& window, MacroRecorder& macros, const std::function<QString(const char*)>& path)
{
    if (macros.macro_tabs().size() < 2) {
        std::fputs("the keyboard has fewer than two macros\n", stderr);
        return false;
    }
    MacroTab& first = *macros.macro_tabs()[0];
    // Stock firmware plays basic keycodes only.
    const Keyboard& keyboard = *macros.keyboard();
    const QString third = is_stock_via(keyboard.kelo_protocol(), keyboard.via_protocol())
                              ? QStringLiteral("KC_C")
                              : QStringLiteral("LCTL(KC_C)");
    first.set_actions({ActionText(QStringLiteral("Hello, world!")), ActionDown({QStringLiteral("KC_LSHIFT")}),
                       ActionTap({QStringLiteral("KC_A"), QStringLiteral("KC_B"), third}),
                       ActionUp({QStringLiteral("KC_LSHIFT")}), ActionDelay(250),
                       ActionTap({QStringLiteral("KC_ENTER")})});
    macros.tabs()->setCurrentIndex(0);
    bool ok = save(window, path("macros"));

    MacroTab& second = *macros.macro_tabs()[1];
    second.set_actions({ActionText(QString(macros.keyboard()->macros().macro_memory(), QLatin1Char('x')))});
    ok &= save(window, path("macros-full"));
    macros.tabs()->setCurrentIndex(0);

    first.on_text_window();
    settle();
    if (TextboxWindow* text = first.dlg_textbox()) {
        ok &= save_with(window, text->frameGeometry(), path("macro-text"));
        text->reject();
        settle();
    }

    macros.set_key_event_source(std::make_unique<IdleKeySource>());
    emit first.record(&first, true);
    settle();
    ok &= save_with(window, macros.recorder()->frameGeometry(), path("macro-recording"));
    macros.recorder()->stop();
    macros.set_key_event_source(platform_key_event_source());
    macros.on_revert();
    return ok;
}

// Shows the tab of `editor`; false when the window has none for it.
bool show_tab(MainWindow& window, const BasicEditor* editor)
{
    for (int i = 0; i < window.tabs()->count(); ++i) {
        auto* container = qobject_cast<EditorContainer*>(window.tabs()->widget(i));
        if (container && container->editor() == editor) {
            window.tabs()->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Shows the tab titled `title`; false when the window has none.
bool show_tab_titled(MainWindow& window, const char* title)
{
    for (int i = 0; i < window.tabs()->count(); ++i) {
        if (window.tabs()->tabText(i) == QLatin1String(title)) {
            window.tabs()->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Makes a package of a few hundred blocks for the keyboard's own identifier in `folder` and picks it in the tab.
bool choose_package(FirmwareFlasher& flasher, Keyboard& keyboard, const QTemporaryDir& folder)
{
    const QString package = folder.filePath(QStringLiteral("keyboard-firmware.kfw"));
    QFile file(package);
    QByteArray image(64 * 400 + 40, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 31 + 7);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(make_firmware_package(keyboard.get_uid(), 1765843200, image)) < 0)
        return false;
    file.close();
    FileDialogAnswers files{package};
    flasher.select_button()->click();
    return true;
}

// The Firmware updater tab of a keyboard whose definition declares the
// bootloader: with a package chosen, half way through the transfer, and
// after the keyboard came back. The package is made here for the keyboard's
// own identifier; the keyboard is expected to hold its unlock keys and to
// restart into a bootloader (kelo-sim --bootloader-after-reset), slowly
// enough to be caught mid-transfer (--latency-ms).
bool save_firmware_update(MainWindow& window, const std::function<QString(const char*)>& path)
{
    FirmwareFlasher& flasher = *window.firmware_flasher();
    const auto& device = window.autorefresh().current_device();
    Keyboard* keyboard = device ? device->keyboard() : nullptr;
    if (!keyboard || !show_tab(window, &flasher))
        return true;
    QTemporaryDir folder;
    if (!choose_package(flasher, *keyboard, folder))
        return false;
    settle();
    bool ok = save(window, path("firmware-ready"));

    window.unlock_form().set_poll_interval(40);
    bool caught = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int value = flasher.progress_bar()->value();
        if (caught || value < 40 || value > 80)
            return;
        caught = true;
        ok &= save(window, path("firmware-flashing"));
    });
    watch.start(5);
    QSignalSpy finished(&flasher.update(), &FirmwareUpdate::finished);
    flasher.flash_button()->click();
    if (flasher.update().running())
        finished.wait(120000);
    watch.stop();
    window.unlock_form().set_poll_interval(UNLOCK_POLL_INTERVAL_MS);
    settle();
    if (!caught)
        std::fprintf(stderr, "the transfer was never seen half way: %s\n", qPrintable(path("firmware-flashing")));
    show_tab(window, window.firmware_flasher());
    settle();
    ok &= save(window, path("firmware-done"));
    return ok && caught;
}

// A flash whose transfer fails half way (the bootloader vanishes, kelo-sim --vanish-at-frame): the tab after the
// refreshes that follow, with the error and where the layout was saved, in both themes.
bool save_failed_flash(MainWindow& window, const QString& outdir, const QString& name)
{
    FirmwareFlasher& flasher = *window.firmware_flasher();
    const auto& device = window.autorefresh().current_device();
    Keyboard* keyboard = device ? device->keyboard() : nullptr;
    if (!keyboard || !show_tab(window, &flasher))
        return false;
    QTemporaryDir folder;
    if (!choose_package(flasher, *keyboard, folder))
        return false;
    window.unlock_form().set_poll_interval(40);
    QSignalSpy finished(&flasher.update(), &FirmwareUpdate::finished);
    flasher.flash_button()->click();
    if (flasher.update().running())
        finished.wait(120000);
    window.unlock_form().set_poll_interval(UNLOCK_POLL_INTERVAL_MS);
    // Long enough for the refresh thread to notice the devices that came and went.
    QTest::qWait(3000);
    show_tab(window, &flasher);
    bool ok = true;
    for (const char* theme : {"Light", "Dark"}) {
        Theme::set_theme(QString::fromLatin1(theme));
        ok &= save(window,
                   QDir(outdir).filePath(
                       QStringLiteral("%1-firmware-failed-%2.png").arg(name, QString::fromLatin1(theme).toLower())));
    }
    return ok;
}

// Stands in for a single-key selector, so that the tray can be opened on its own.
class TrayStandIn : public KeycodeTrayTarget {
public:
    void on_keycode_changed(const QString&) override {}
    void on_anykey() override {}
    void deselect() override {}
};

// The keyboard opened while another tab was current (the offline keyboard's Macros tab), and the tray opened over
// it in a window of the default size.
bool save_other_tab_and_tray(MainWindow& window, const std::function<QString(const char*)>& path)
{
    {
        FileDialogAnswers files{QStringLiteral("tests/data/definition/small.json")};
        window.on_load_dummy();
    }
    settle();
    const int dummy = window.combobox_devices()->findText(QStringLiteral("[Dummy Keyboard]"));
    if (dummy < 0)
        return false;
    window.combobox_devices()->setCurrentIndex(dummy);
    settle();
    show_tab(window, window.macro_recorder());
    settle();
    window.combobox_devices()->setCurrentIndex(0);
    bool ok = save(window, path("from-other-tab"));

    const QSize before = window.size();
    window.resize(WINDOW_WIDTH, WINDOW_HEIGHT);
    show_tab_titled(window, "Tap Dance");
    TrayStandIn selector;
    window.keycode_tray()->serve(&selector);
    ok &= save(window, path("tray-1024"));
    window.keycode_tray()->dismiss();
    window.resize(before);
    show_tab(window, window.keymap_editor());
    return ok;
}

// A masked key of the current layer, making one (Left Shift around the key's own keycode) when the keymap has none.
KeyWidget* masked_key(KeymapEditor& editor)
{
    KeyboardWidget* view = editor.container();
    for (KeyWidget* key : view->widgets())
        if (key->masked())
            return key;
    for (KeyWidget* key : view->widgets()) {
        if (!key->desc().row)
            continue;
        view->select(key, false);
        editor.set_key(QStringLiteral("LSFT(KC_A)"));
        if (key->masked())
            return key;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: kelo-screenshots OUTDIR NAME\n", stderr);
        return 2;
    }
    const QString outdir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    int qt_argc = 1;
    AppContext appctx(qt_argc, argv);
    appctx.app();
    UncaughtHook hook(false);
    QObject::connect(&hook, &UncaughtHook::exception_raised,
                     [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    QDir().mkpath(outdir);

    MainWindow window(appctx);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fputs("the window was never shown\n", stderr);
        return 1;
    }
    if (!window.keymap_editor()->valid()) {
        // Run with no keyboard on purpose, this is the window a user meets
        // first.
        // "blocked": a keyboard is there that cannot be opened, and the window says so.
        if (name == QLatin1String("no-device") || name == QLatin1String("blocked")) {
            bool saved = true;
            for (const char* theme : {"Light", "Dark"}) {
                Theme::set_theme(QString::fromLatin1(theme));
                settle();
                saved &= save(window, QDir(outdir).filePath(
                                          QStringLiteral("%1-%2.png").arg(name, QString::fromLatin1(theme).toLower())));
            }
            return saved ? 0 : 1;
        }
        std::fputs("no keyboard was opened\n", stderr);
        return 1;
    }

    if (name == QLatin1String("flash-fails"))
        return save_failed_flash(window, outdir, name) ? 0 : 1;

    bool ok = true;
    for (const char* theme : {"Light", "Dark"}) {
        Theme::set_theme(QString::fromLatin1(theme));
        const QString suffix = QStringLiteral("-%1.png").arg(QString::fromLatin1(theme).toLower());
        auto path = [&](const char* view) { return QDir(outdir).filePath(name + QLatin1Char('-') + view + suffix); };

        show_tab(window, window.keymap_editor());
        window.keymap_editor()->container()->deselect();
        ok &= save(window, path("keymap"));
        ok &= save_layer_tools(window, [&](const QString& view) { return path(view.toUtf8().constData()); });
        if (show_tab(window, window.layout_editor()))
            ok &= save(window, path("layout"));

        show_tab(window, window.keymap_editor());
        KeymapEditor& keymap = *window.keymap_editor();
        if (KeyWidget* key = masked_key(keymap)) {
            keymap.container()->select(key, true);
            ok &= save(window, path("masked-selected"));
        }

        keymap.container()->select(keymap.container()->widgets().front());
        QLineEdit* search = keymap.tabbed_keycodes()->search_field();
        search->setFocus();
        search->setText(QStringLiteral("vol"));
        ok &= save(window, path("search"));
        search->clear();

        // The picker pages that hold QMK's newer keycodes, as the user turns to them.
        for (const auto& [title, view] :
             {std::pair{"Quantum", "picker-quantum"}, std::pair{"Backlight", "picker-lighting"},
              std::pair{"App, Media and Mouse", "picker-media"}}) {
            for (auto* pages : keymap.tabbed_keycodes()->findChildren<FilteredTabbedKeycodes*>()) {
                if (!pages->isVisible())
                    continue;
                for (int i = 0; i < pages->count(); ++i)
                    if (pages->tabText(i) == QLatin1String(title))
                        pages->setCurrentIndex(i);
                // The newer keycodes come last on their page.
                settle();
                for (auto* scroll : pages->findChildren<QScrollArea*>())
                    if (scroll->isVisible())
                        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            }
            settle();
            ok &= save(window, path(view));
        }
        for (auto* pages : keymap.tabbed_keycodes()->findChildren<FilteredTabbedKeycodes*>())
            pages->setCurrentIndex(0);

        // The dialog is a window of its own: the picture is taken from the screen, window and dialog together.
        keymap.on_any_keycode();
        settle();
        if (auto* dialog = keymap.container()->findChild<AnyKeycodeDialog*>()) {
            dialog->line_edit()->setText(QStringLiteral("LT(1, KC_SPACE)"));
            settle();
            ok &= save_with(window, dialog->frameGeometry(), path("any-keycode"));
            // A long expression that does not parse: the reason must stay readable above the buttons.
            dialog->line_edit()->setText(
                QStringLiteral("LT(1, LSFT(LCTL(LALT(KC_SPACE)))) | MT(MOD_LSFT, KC_A) + TD(300) * 7 - ("));
            settle();
            ok &= save_with(window, dialog->frameGeometry(), path("any-keycode-invalid"));
            dialog->reject();
            settle();
        }

        ok &= save_menus(window, [&](const QString& view) { return path(view.toUtf8().constData()); });
        // The Edit menu naming what it undoes: a key changed on the last layer, then taken back.
        if (Keyboard* changed = window.keymap_editor()->keyboard(); changed && !changed->rowcol().empty()) {
            const auto [row, col] = changed->rowcol().front();
            const int layer = changed->layers() - 1;
            const QString was = changed->layout().at({layer, row, col});
            changed->set_key(layer, row, col,
                             was == QLatin1String("KC_Z") ? QStringLiteral("KC_Y") : QStringLiteral("KC_Z"));
            settle();
            ok &= save_menus(
                window, [&](const QString&) { return path("menu-edit-after-change"); }, QStringLiteral("Edit"));
            window.actions().undo->trigger();
            settle();
            ok &= save_menus(
                window, [&](const QString&) { return path("menu-edit-after-undo"); }, QStringLiteral("Edit"));
        }
        // Stock firmware has no lock to show.
        const Keyboard* opened = window.keymap_editor()->keyboard();
        if (opened && !is_stock_via(opened->kelo_protocol(), opened->via_protocol()))
            ok &= save_unlock(window, path("unlock"));
        if (show_tab(window, window.matrix_tester())) {
            // Long enough for a few polls: the keys held down are drawn pressed, the bouncing one highlighted.
            QTest::qWait(400);
            ok &= save(window, path("matrix-tester"));
            window.matrix_tester()->reset();
        } else {
            std::fprintf(stderr, "no Matrix tester tab for %s\n", qPrintable(name));
        }
        for (const auto& [title, view] : {std::pair{"Tap Dance", "tap-dance"}, std::pair{"Combos", "combos"},
                                          std::pair{"Key Overrides", "key-overrides"}}) {
            if (show_tab_titled(window, title))
                ok &= save(window, path(view));
        }
        // Tabs of the features the keyboard has, by title.
        for (const auto& [title, view] :
             {std::pair{"QMK Settings", "qmk-settings"}, std::pair{"Lighting", "lighting"}}) {
            for (int i = 0; i < window.tabs()->count(); ++i)
                if (window.tabs()->tabText(i) == QLatin1String(title)) {
                    window.tabs()->setCurrentIndex(i);
                    // The settings' last page is their longest, with number fields.
                    if (auto* pages = window.tabs()->currentWidget()->findChild<QTabWidget*>())
                        pages->setCurrentIndex(pages->count() - 1);
                    ok &= save(window, path(view));
                }
        }
        // The keyboard's own menus, numbered in tab order.
        int menu = 0;
        for (int i = 0; i < window.tabs()->count(); ++i) {
            auto* container = qobject_cast<EditorContainer*>(window.tabs()->widget(i));
            if (!container || !qobject_cast<CustomMenuEditor*>(container->editor()))
                continue;
            window.tabs()->setCurrentIndex(i);
            ok &= save(window, path(QStringLiteral("custom-menu-%1").arg(++menu).toUtf8().constData()));
        }
        if (show_tab(window, window.macro_recorder()))
            ok &= save_macros(window, *window.macro_recorder(), path);
        show_tab(window, window.keymap_editor());

        window.about_keyboard();
        settle();
        if (AboutKeyboard* about = window.about_keyboard_dialog()) {
            ok &= save_with(window, about->frameGeometry(), path("about-keyboard"));
            about->accept();
            settle();
        }
        ok &= save_about_kelo(window, path("about-kelo"));
        if (name == QLatin1String("q6-full-size"))
            ok &= save_other_tab_and_tray(window, [&](const char* view) { return path(view); });
        ok &= save_error_box(window, [&](const char* view) { return path(view); });
        // Last: the keyboard that comes back is another device.
        ok &= save_firmware_update(window, [&](const char* view) { return path(view); });
    }
    return ok ? 0 : 1;
}
