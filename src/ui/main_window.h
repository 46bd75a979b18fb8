#pragma once

#include "core/devices/autorefresh_thread.h"
#include "core/devices/device_list.h"
#include "ui/editor_host.h"
#include "ui/via_stack_download.h"

#include <QMainWindow>
#include <QSettings>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QMenu;
class QProgressDialog;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace kelo {

class Keyboard;

class AboutKeyboard;
class AppContext;
class Autorefresh;
class DialogUnlockForm;
class RichTextLabel;
class ScopedUnlockForm;
class ViaStackDownload;
class BasicEditor;
class EditorContainer;
class KeymapEditor;
class LayoutEditor;
class FirmwareFlasher;
class KeyboardHistory;
class MacroRecorder;
class MatrixTest;
class TabbedKeycodes;
class WindowActions;

// The one main window: the device selector with its Refresh button, one tab
// per editor that applies to the selected device, and a message while no
// device is attached. It owns the automatic device refresh, follows its
// list, opens the device the user selects and rebuilds every editor for it.
// It is the host of every editor it holds.
class MainWindow : public QMainWindow, public EditorHost {
    Q_OBJECT
public:
    // When the first keyboard found is opened: while the window is built, or once it has been painted, so that a
    // keyboard that is slow to answer (or never answers) keeps nothing from appearing and the window can say which
    // keyboard it waits for.
    enum class FirstOpen { WhileBuilding, AfterFirstPaint };

    // `refresh_thread` replaces the platform's refresh thread (tests pass one
    // that does not poll).
    explicit MainWindow(AppContext& appctx, std::unique_ptr<AutorefreshThread> refresh_thread = nullptr,
                        QWidget* parent = nullptr, FirstOpen first_open = FirstOpen::WhileBuilding);
    ~MainWindow() override;

    // True until the first keyboard's open, left for after the first paint, has run.
    bool first_open_pending() const { return first_open_pending_; }

    // A loud, hard refresh: the list is reported and the selected device
    // reopened even when nothing changed.
    void on_click_refresh();
    // Refills the selector, keeping the selection by device path; reopens
    // the selected device when `hard_refresh`.
    void on_devices_updated(const DeviceList& devices, bool hard_refresh);
    // Opens the device chosen in the selector and rebuilds for it.
    void on_device_selected();
    // Menus and every editor follow the current device.
    void rebuild();
    // One tab per editor whose valid() holds, in tab order; the first one
    // becomes current.
    void refresh_tabs();
    void on_tab_changed(int index);

    // Counted: the first lock stops device-list updates and disables the
    // tabs, the selector and Refresh; the last unlock undoes that.
    void lock_ui() override;
    void unlock_ui() override;

    // The shared keycode tray, hidden until a single-key selector opens it.
    TabbedKeycodes* keycode_tray() const override { return tray_keycodes_; }
    // A critical box over the window with `text` and no title.
    void show_error(const QString& text) override;
    void refresh_devices() override { on_click_refresh(); }

    // The stored theme name, "Dark" when none is stored.
    QString get_theme() const;
    // Applies a theme ("System" or a built-in one), stores it and tells the
    // user that a restart applies it fully. The "Theme" menu calls it.
    void set_theme(const QString& name);
    // Makes keyboard language `index` current (every view relabels at once)
    // and stores its name. The "Keyboard layout" menu calls it.
    void change_keyboard_layout(int index);

    // The menu commands (main_menu.cpp builds the menus that call them).
    // Layout files: a file dialog, then load_layout_file or save_layout_file.
    void on_layout_load();
    void on_layout_save();
    // Restores the layout file at `path` through the keymap editor (which asks
    // before taking another keyboard's file and keeps an automatic backup),
    // says in the status bar where the backup went, and rebuilds.
    void load_layout_file(const QString& path);
    // Writes the keyboard's layout file to `path` in one step: a failed write
    // leaves an older file there as it was and tells the user.
    void save_layout_file(const QString& path);
    // A printable cheat sheet (PDF) of every layer that is not empty and the
    // entries that are set, and the current layer as a picture (PNG).
    void on_export_cheat_sheet();
    void on_export_layer_image();
    void export_cheat_sheet(const QString& path);
    void export_layer_image(const QString& path);
    // The keymap to and from QMK's keymap JSON; an import is a restore of the
    // keymap and encoders, confirmed with what it changes.
    void on_export_qmk_keymap();
    void on_import_qmk_keymap();
    void export_qmk_keymap_file(const QString& path);
    void import_qmk_keymap_file(const QString& path);
    // A hand-loaded VIA definition and the offline dummy keyboard.
    void on_sideload_json();
    void on_load_dummy();
    // Downloads the VIA definition collection in the background, with a
    // progress dialog that can cancel it. A collection that parsed is put in
    // use and kept as the cache for the next start; anything else leaves the
    // collection and the cache as they were and tells the user why.
    void load_via_stack_json();
    // The download running now, else null.
    ViaStackDownload* via_download() const { return via_download_; }
    QProgressDialog* via_download_progress() const { return via_download_progress_; }
    void set_download_time_limit(int ms) { download_time_limit_ms_ = ms; }

    // Edit: the open keyboard's history, one change back or forward again.
    void undo_change();
    void redo_change();
    // The menu commands.
    const WindowActions& actions() const { return *actions_; }

    // Security: only for a keyboard entry; nothing otherwise.
    void unlock_keyboard();
    void lock_keyboard();
    void reboot_to_bootloader();
    void about_kelo();
    // Help: the log's folder in the file manager, and the page for reports.
    void open_log_folder();
    void report_problem();
    // The information dialog of the current keyboard, modal but not
    // blocking; the next one replaces it.
    void about_keyboard();

    // The unlock dialog's runner that the window installed for Unlocker.
    DialogUnlockForm& unlock_form() const { return *unlock_form_; }
    AboutKeyboard* about_keyboard_dialog() const { return about_keyboard_dialog_.get(); }

    // Adds an editor, created once for the window's life, and becomes its
    // host. rebuild() visits editors in the order they were added; the tabs
    // follow `tab_position` (the next free place when -1), since an editor
    // that others read from must be rebuilt before them wherever its tab is.
    void add_editor(BasicEditor* editor, const char* tab_label, int tab_position = -1);

    // The editors; asking for one builds them all if no device has yet.
    LayoutEditor* layout_editor() { return ensure_editors(), layout_editor_; }
    KeymapEditor* keymap_editor() { return ensure_editors(), keymap_editor_; }
    MatrixTest* matrix_tester() { return ensure_editors(), matrix_tester_; }
    FirmwareFlasher* firmware_flasher() { return ensure_editors(), firmware_flasher_; }
    MacroRecorder* macro_recorder() { return ensure_editors(), macro_recorder_; }

    Autorefresh& autorefresh() { return *autorefresh_; }
    QComboBox* combobox_devices() const { return combobox_devices_; }
    QTabWidget* tabs() const { return tabs_; }
    EditorContainer* current_tab() const { return current_tab_; }
    // Installs the udev rule for the keyboards that cannot be opened (through
    // pkexec), has udev apply it, then refreshes; a failure is shown.
    void install_udev_rule();
    int ui_lock_count() const { return ui_lock_count_; }
    const QString& cache_path() const { return cache_path_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct EditorTab {
        BasicEditor* editor;
        const char* label;
        EditorContainer* container;
        int tab_position;
    };

    // The connection of the selected keyboard entry, or null.
    Keyboard* current_keyboard() const;
    void restore_geometry();
    void apply_theme();
    void init_menu();
    void load_cached_via_stack();
    void set_controls_enabled(bool enabled);
    // Nothing is undone while the matrix tester polls the keyboard or the
    // window is locked.
    void update_history_hold();
    void update_edit_actions();
    // Takes the device list that arrived while the window could not.
    void take_deferred_update();
    void on_via_stack_downloaded(const QByteArray& body);
    void on_via_stack_download_failed(const QString& message, bool cancelled);
    void end_via_stack_download();
    // The no-device text and its install button, for the blocked keyboards
    // the refresh found last.
    void update_no_devices_help();

    AppContext& appctx_;
    QSettings settings_;
    int ui_lock_count_ = 0;
    QComboBox* combobox_devices_ = nullptr;
    QToolButton* btn_refresh_devices_ = nullptr;
    void ensure_editors();
    bool editors_built_ = false;
    std::vector<EditorTab> editors_;
    LayoutEditor* layout_editor_ = nullptr;
    KeymapEditor* keymap_editor_ = nullptr;
    MatrixTest* matrix_tester_ = nullptr;
    FirmwareFlasher* firmware_flasher_ = nullptr;
    MacroRecorder* macro_recorder_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    EditorContainer* current_tab_ = nullptr;
    RichTextLabel* lbl_no_devices_ = nullptr;
    // Shown under the no-device text while a keyboard cannot be opened.
    QPushButton* btn_install_udev_rule_ = nullptr;
    // Holds the no-device text and its button, centred.
    QWidget* no_devices_panel_ = nullptr;
    // The shared keycode tray below the tabs.
    TabbedKeycodes* tray_keycodes_ = nullptr;
    QMenu* security_menu_ = nullptr;
    KeyboardHistory* history_ = nullptr;
    WindowActions* actions_ = nullptr;
    std::unique_ptr<AboutKeyboard> about_keyboard_dialog_;
    ViaStackDownload* via_download_ = nullptr;
    QProgressDialog* via_download_progress_ = nullptr;
    int download_time_limit_ms_ = VIA_STACK_DOWNLOAD_TIME_LIMIT_MS;
    std::shared_ptr<DialogUnlockForm> unlock_form_;
    std::unique_ptr<ScopedUnlockForm> installed_unlock_form_;
    std::unique_ptr<Autorefresh> autorefresh_;
    QString cache_path_;
    // True while on_device_selected opens a device; a list that arrives
    // meanwhile waits in deferred_update_ (with whether it asks to reopen).
    bool selecting_ = false;
    std::optional<std::pair<DeviceList, bool>> deferred_update_;
    // The first keyboard waits for the window's first paint (FirstOpen::AfterFirstPaint).
    bool first_open_pending_ = false;
};

// The rich text shown while no device is attached: the keyboards found that
// cannot be opened, with the rule line each needs, and what to do, which
// depends on whether Kelo's udev rule is installed (at `installed_rule`).
QString no_devices_text(const BlockedList& blocked = {}, const std::optional<QString>& installed_rule = std::nullopt);

} // namespace kelo
