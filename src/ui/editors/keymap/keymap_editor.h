#pragma once

#include "core/protocol/layout_backup.h"
#include "ui/basic_editor.h"
#include "ui/widgets/display_keycode.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QMenu;
class QProgressDialog;

namespace kelo {

class ClickableWidget;
class KeyboardWidget;
class Keyboard;
struct LayerPlan;
class KeyWidget;
class LayoutEditor;
class SquareButton;
class TabbedKeycodes;

// The "Keymap" tab: the open keyboard with the keycode of every key and encoder direction on the current layer.
// The user picks a layer, selects a key (or the inner part of a masked key) and assigns a keycode; each
// assignment is written to the keyboard at once and the selection moves on to the next key, so that a keyboard
// can be filled key after key.
//
// The editor keeps no copy of the keymap: it draws from the connection's, so a write the keyboard refused never
// shows.
class KeymapEditor : public BasicEditor, public KeymapOverrideClient {
    Q_OBJECT
public:
    // Drawing scale steps of the "+" and "-" buttons.
    static constexpr double SCALE_STEP = 0.1;

    explicit KeymapEditor(LayoutEditor* layout_editor);
    ~KeymapEditor() override;

    bool valid() const override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;
    void on_container_clicked() override;

    // The keyboard's layout file (keymap and everything else it keeps), read from the keyboard at this moment.
    QByteArray save_layout();
    // Writes a layout file to the keyboard after the user confirmed what it changes (read from the keyboard
    // fresh; the question leads with the file being another keyboard's when it is). The current
    // layout is kept as an automatic backup before anything is written. Absent when the user declined.
    // A restore shows its progress once it lasts longer than this, and can be cancelled between writes.
    std::optional<RestoreOutcome> restore_layout(const QByteArray& data);
    // The same for a layout document made from another kind of file (a QMK keymap), which says itself whether it
    // is this keyboard's and what of it was not taken (listed in the question).
    std::optional<RestoreOutcome> restore_document(const nlohmann::ordered_json& document, bool same_keyboard,
                                                   const QStringList& notices);
    static constexpr int RESTORE_PROGRESS_DELAY_MS = 500;
    // The progress of the restore under way, else null.
    QProgressDialog* restore_progress() const { return restore_progress_; }

    // Assigns a keycode to the selection (the inner part when that is selected), then selects the next key.
    void set_key(const QString& keycode);
    void switch_layer(int index);
    // Opens the any-keycode dialog for the selected key.
    void on_any_keycode();
    void on_keymap_override() override;

    KeyboardWidget* container() const { return container_; }
    int current_layer() const { return current_layer_; }
    // The whole-layer tools for one layer, the menu of its button; the caller owns it.
    QMenu* layer_menu(int layer);
    // Works out a tool's plan, shows what it changes and writes it once the user agrees.
    void run_layer_tool(const std::function<LayerPlan(const Keyboard&)>& tool);
    // The layer buttons, then "+" and "-".
    const std::vector<SquareButton*>& layer_buttons() const { return layer_buttons_; }
    // The editor's own picker below the keyboard (not the window's tray).
    TabbedKeycodes* tabbed_keycodes() const { return tabbed_keycodes_; }

protected:
    void keymap_changed() override;
    void encoders_changed() override;
    void keyboard_reloaded() override;

private:
    QProgressDialog* restore_progress_ = nullptr;
    // The layers, keys and keycodes of the keyboard, on the current layer.
    void show_keyboard();
    void rebuild_layers();
    // Asks whether to restore `document`, showing what it changes; true for Yes.
    bool confirm_restore(Keyboard& kb, const nlohmann::ordered_json& document, bool same_keyboard,
                         const QStringList& notices);
    void refresh_layer_display();
    void on_key_clicked();
    void on_key_deselected();
    void on_layout_changed();
    void change_scale(double step);
    // The keycode the drawn key holds on the current layer; absent for a key the keymap does not hold.
    std::optional<QString> code_for(const KeyWidget& key) const;
    void set_key_matrix(const KeyWidget& key, const QString& keycode);
    void set_key_encoder(const KeyWidget& key, const QString& keycode);

    LayoutEditor* layout_editor_;
    ClickableWidget* clickable_;
    KeyboardWidget* container_;
    QHBoxLayout* layers_row_;
    std::vector<SquareButton*> layer_buttons_;
    TabbedKeycodes* tabbed_keycodes_;
    int current_layer_ = 0;
    // Last: unregisters before the widgets it relabels go.
    std::unique_ptr<KeymapOverrideRegistration> registration_;
};

} // namespace kelo
