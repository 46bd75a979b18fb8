/*
 * Sets up the QActions behind the menus and keeps the few that change in step with the program's
 * state. The constructor makes each command through make(), which gives it a translated text, a
 * fixed object name and its keys, then fills two exclusive groups from KEYMAPS and from the theme
 * names. It ends by calling set_history() and set_keyboard() with empty texts, so the entries that
 * depend on state start out disabled or hidden. Later calls to those two methods change only undo,
 * redo and about_keyboard.
 */
#include "ui/window_actions.h"

#include "core/keycodes/keymaps.h"
#include "ui/themes.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeySequence>

namespace kelo {

namespace {

// The context is passed in because the texts are filed under menu names such as "MenuFile", not
// under this class, which is where tr() would look. Without a matching translation the source text
// itself comes back.
QString tr_in(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// `owner` becomes the parent and so deletes the action. The object name is not translated, so
// looking an action up by name works in every language. An empty shortcut list leaves the action
// without a key.
QAction* make(QObject* owner, const char* name, const char* context, const char* text,
              const QList<QKeySequence>& shortcuts = {})
{
    auto* action = new QAction(tr_in(context, text), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(shortcuts);
    return action;
}

QList<QKeySequence> key(const char* portable)
{
    return {QKeySequence(QString::fromLatin1(portable))};
}

// The platform's keys for `standard`, then the ones users of every platform reach for.
QList<QKeySequence> keys_for(QKeySequence::StandardKey standard, const QList<QKeySequence>& usual)
{
    // The platform's bindings stay in front because Qt treats the first shortcut of an action as
    // its primary one, the one a menu shows. A usual key the platform already lists, such as
    // Ctrl+Z for undo, is not added a second time.
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    for (const QKeySequence& usual_key : usual) {
        if (!keys.contains(usual_key))
            keys << usual_key;
    }
    return keys;
}

QActionGroup* exclusive_group(QObject* owner, const char* name)
{
    auto* group = new QActionGroup(owner);
    group->setObjectName(QString::fromLatin1(name));
    group->setExclusive(true);
    return group;
}

} // namespace

// The members are const pointers, so they have to be set in the initialiser list. Passing `this`
// as the owner works there because the QObject base is constructed before them. about_keyboard
// starts without a text and gets one from set_keyboard().
WindowActions::WindowActions(QObject* parent)
    : QObject(parent), load_layout(make(this, "load_layout", "MenuFile", "Load saved layout...", key("Ctrl+O"))),
      save_layout(make(this, "save_layout", "MenuFile", "Save current layout...", key("Ctrl+S"))),
      export_cheat_sheet(make(this, "export_cheat_sheet", "MenuFile", "Export cheat sheet...")),
      export_layer_image(make(this, "export_layer_image", "MenuFile", "Export layer image...")),
      export_qmk_keymap(make(this, "export_qmk_keymap", "MenuFile", "Export QMK keymap...")),
      import_qmk_keymap(make(this, "import_qmk_keymap", "MenuFile", "Import QMK keymap...")),
      sideload_json(make(this, "sideload_json", "MenuFile", "Sideload VIA JSON...")),
      download_via_stack(make(this, "download_via_stack", "MenuFile", "Download VIA definitions")),
      load_dummy(make(this, "load_dummy", "MenuFile", "Load dummy JSON...")),
      exit(make(this, "exit", "MenuFile", "Exit", key("Ctrl+Q"))),
      undo(make(this, "undo", "MenuEdit", "Undo",
                keys_for(QKeySequence::Undo, {QKeySequence(QStringLiteral("Ctrl+Z"))}))),
      redo(make(this, "redo", "MenuEdit", "Redo",
                keys_for(QKeySequence::Redo,
                         {QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))}))),
      unlock(make(this, "unlock", "MenuSecurity", "Unlock", key("Ctrl+U"))),
      lock(make(this, "lock", "MenuSecurity", "Lock", key("Ctrl+L"))),
      reboot_to_bootloader(make(this, "reboot_to_bootloader", "MenuSecurity", "Reboot to bootloader", key("Ctrl+B"))),
      about_keyboard(make(this, "about_keyboard", "MenuAbout", "")),
      about_kelo(make(this, "about_kelo", "MenuAbout", "About Kelo...")),
      open_log_folder(make(this, "open_log_folder", "MenuHelp", "Open log folder")),
      report_problem(make(this, "report_problem", "MenuHelp", "Report a problem...")),
      keyboard_layouts(exclusive_group(this, "keyboard_layouts")), themes(exclusive_group(this, "themes"))
{
    for (const KeymapDef& keymap : KEYMAPS) {
        // The name is read by pointer and length, while the translation lookup needs text that
        // ends in a null byte; the QByteArray copy adds it.
        const QByteArray name(keymap.name.data(), static_cast<qsizetype>(keymap.name.size()));
        // An action whose parent is an action group joins that group by itself, so no addAction()
        // call is needed.
        auto* action = new QAction(tr_in("KeyboardLayout", name.constData()), keyboard_layouts);
        // Built from the keymap's id rather than its name, so the object name does not depend on
        // the display text.
        action->setObjectName(QStringLiteral("keyboard_layout_") +
                              QString::fromLatin1(keymap.id.data(), static_cast<qsizetype>(keymap.id.size())));
        action->setCheckable(true);
    }
    QStringList theme_names{QStringLiteral("System")};
    theme_names += Theme::names();
    for (const QString& name : theme_names) {
        const QByteArray source = name.toUtf8();
        auto* action = new QAction(tr_in("MenuTheme", source.constData()), themes);
        action->setObjectName(QStringLiteral("theme_") + name);
        // The data holds the untranslated theme name, so whoever handles the choice need not read
        // it back from the translated text.
        action->setData(name);
        action->setCheckable(true);
    }
    // Must come after all actions exist, since both calls change them.
    set_history({}, {});
    set_keyboard({});
}

void WindowActions::set_history(const QString& undo_text, const QString& redo_text)
{
    // The two forms are separate source texts, so a translation can put the change's name wherever
    // its grammar wants it. Disabling the action also stops its shortcut, so Ctrl+Z does nothing
    // while there is no change to take back.
    const auto name = [](QAction* action, const char* bare, const char* with, const QString& what) {
        action->setText(what.isEmpty() ? tr_in("MenuEdit", bare) : tr_in("MenuEdit", with).arg(what));
        action->setEnabled(!what.isEmpty());
    };
    name(undo, "Undo", "Undo %1", undo_text);
    name(redo, "Redo", "Redo %1", redo_text);
}

void WindowActions::set_keyboard(const QString& title)
{
    // With an empty title the old text stays in place, unseen, until the next keyboard replaces
    // it.
    if (!title.isEmpty())
        about_keyboard->setText(QStringLiteral("About %1...").arg(title));
    about_keyboard->setVisible(!title.isEmpty());
}

} // namespace kelo
