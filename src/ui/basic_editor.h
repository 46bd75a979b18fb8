#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>

#include <memory>

namespace kelo {

class EditorHost;
class KeloDevice;
class Keyboard;
class KeyboardNotifier;
enum class KeyboardSection;

// The contract of every editor tab. An editor is a vertical box layout that
// its EditorContainer adopts; the main window rebuilds it for each selected
// device and shows its tab while valid() holds.
//
// When valid() held at its last rebuild, the editor hears every change of
// the keyboard it shows, one virtual per section of the keyboard's state,
// whoever made the change (another editor, a layout restore, an undo, a
// re-read): an editor overrides the sections it shows and redraws them from
// the keyboard.
class BasicEditor : public QVBoxLayout {
    Q_OBJECT
public:
    BasicEditor() = default;
    ~BasicEditor() override;

    // True when the editor applies to `device`.
    virtual bool valid() const = 0;

    // Stores `device` (possibly null: no device) and, when valid(), listens
    // to its keyboard's changes. An editor first calls this, then, if
    // valid(), rebuilds its widgets from keyboard().
    virtual void rebuild(std::shared_ptr<KeloDevice> device);

    // The user pressed a mouse button on the container where no child widget
    // took the press.
    virtual void on_container_clicked() {}

    // The editor's tab became, or stopped being, the current tab.
    virtual void activate() {}
    // The tab's title when the editor names it itself (from the keyboard);
    // empty for the title the window gave it.
    virtual QString tab_title() const { return {}; }
    virtual void deactivate() {}

    const std::shared_ptr<KeloDevice>& device() const { return device_; }

    // The connection of the device when it is a keyboard entry (the offline
    // keyboard included) that has been opened; null otherwise.
    Keyboard* keyboard() const;

    // The window around the editor; set when the editor is added to one.
    // Throws kelo::Error while the editor has no host.
    EditorHost& host() const;
    bool has_host() const { return host_ != nullptr; }
    void set_host(EditorHost* host) { host_ = host; }

protected:
    // The keyboard's changes, one call per section that changed. They run
    // inside the keyboard operation that changed the section and must not
    // throw.
    virtual void keymap_changed() {}
    virtual void encoders_changed() {}
    virtual void layout_options_changed() {}
    virtual void macros_changed() {}
    virtual void tap_dance_changed() {}
    virtual void combos_changed() {}
    virtual void key_overrides_changed() {}
    virtual void settings_changed() {}
    virtual void lighting_changed() {}
    virtual void custom_values_changed() {}
    // Everything was read again: by default, each section above once, in
    // their order. An editor whose widgets depend on more than the values
    // (the number of layers or entries, the definition) builds them again.
    virtual void keyboard_reloaded();

    // Hears nothing more from the keyboard; for a destructor whose cleanup
    // may make the keyboard report changes to a half-destroyed editor.
    void stop_listening();

private:
    void on_keyboard_changed(KeyboardSection section);

    std::shared_ptr<KeloDevice> device_;
    EditorHost* host_ = nullptr;
    QPointer<KeyboardNotifier> notifier_;
    QMetaObject::Connection notifier_connection_;
};

} // namespace kelo
