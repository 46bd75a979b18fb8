#pragma once

#include <QObject>
#include <QString>

class QAction;
class QActionGroup;

namespace kelo {

// The main window's menu commands, made once: one QAction per command with its text, shortcut and object name (the
// name it is found by), and whether it can run now. The window puts them in its menus and connects each to what it
// does; nothing here knows the window.
class WindowActions : public QObject {
    Q_OBJECT
public:
    explicit WindowActions(QObject* parent);

    // File.
    QAction* const load_layout;
    QAction* const save_layout;
    QAction* const export_cheat_sheet;
    QAction* const export_layer_image;
    QAction* const export_qmk_keymap;
    QAction* const import_qmk_keymap;
    QAction* const sideload_json;
    QAction* const download_via_stack;
    QAction* const load_dummy;
    QAction* const exit;
    // Edit.
    QAction* const undo;
    QAction* const redo;
    // Security.
    QAction* const unlock;
    QAction* const lock;
    QAction* const reboot_to_bootloader;
    // About: the open keyboard's information (hidden without one) and the program's.
    QAction* const about_keyboard;
    QAction* const about_kelo;
    // Help.
    QAction* const open_log_folder;
    QAction* const report_problem;
    // The label languages, one checkable entry each in the order of KEYMAPS, and the themes, "System" first: each
    // an exclusive group.
    QActionGroup* const keyboard_layouts;
    QActionGroup* const themes;

    // Undo and redo name the change they take back or make again ("Undo macro change"); with none they are
    // disabled.
    void set_history(const QString& undo_text, const QString& redo_text);
    // The information entry names the open keyboard; an empty title (no keyboard) hides it.
    void set_keyboard(const QString& title);
};

} // namespace kelo
