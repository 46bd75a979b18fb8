// kelo-screenshots: opens Kelo's main window on the keyboard found through
// the usual device discovery (a simulated one, for scripts/screenshots) and
// saves pictures of what a user sees: the Keymap and Layout tabs in the
// light and dark themes, and a selected inner part of a masked key.
//
//     kelo-screenshots OUTDIR NAME
//
// Pictures are OUTDIR/NAME-<view>-<theme>.png; with NAME "no-device" and no
// keyboard present, the empty window is saved as OUTDIR/no-device-<theme>.png. The window is the program's
// own; only the driving (tab changes, selection) happens here.

#include "core/keycodes/keycode.h"
#include "ui/app_context.h"
#include "ui/editor_container.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/editors/layout_options/layout_editor.h"
#include "ui/main_window.h"
#include "ui/themes.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/any_keycode_dialog.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/tabbed_keycodes.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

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
        if (name == QLatin1String("no-device")) {
            bool saved = true;
            for (const char* theme : {"Light", "Dark"}) {
                Theme::set_theme(QString::fromLatin1(theme));
                settle();
                saved &= save(window, QDir(outdir).filePath(
                                          QStringLiteral("no-device-%1.png").arg(QString::fromLatin1(theme).toLower())));
            }
            return saved ? 0 : 1;
        }
        std::fputs("no keyboard was opened\n", stderr);
        return 1;
    }

    bool ok = true;
    for (const char* theme : {"Light", "Dark"}) {
        Theme::set_theme(QString::fromLatin1(theme));
        const QString suffix = QStringLiteral("-%1.png").arg(QString::fromLatin1(theme).toLower());
        auto path = [&](const char* view) { return QDir(outdir).filePath(name + QLatin1Char('-') + view + suffix); };

        show_tab(window, window.keymap_editor());
        window.keymap_editor()->container()->deselect();
        ok &= save(window, path("keymap"));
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

        // The dialog is a window of its own: the picture is taken from the screen, window and dialog together.
        keymap.on_any_keycode();
        settle();
        if (auto* dialog = keymap.container()->findChild<AnyKeycodeDialog*>()) {
            dialog->line_edit()->setText(QStringLiteral("LT(1, KC_SPACE)"));
            settle();
            const QRect area = window.frameGeometry().united(dialog->frameGeometry());
            const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const bool saved = shot.save(path("any-keycode"));
            std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save",
                         qPrintable(path("any-keycode")));
            ok &= saved;
            dialog->reject();
            settle();
        }
    }
    return ok ? 0 : 1;
}
