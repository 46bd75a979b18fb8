#pragma once

#include <QString>
#include <QVBoxLayout>

#include <memory>

namespace kelo {

class EditorHost;
class KeloDevice;
class Keyboard;

// The contract of every editor tab. An editor is a vertical box layout that
// its EditorContainer adopts; the main window rebuilds it for each selected
// device and shows its tab while valid() holds.
class BasicEditor : public QVBoxLayout {
    Q_OBJECT
public:
    BasicEditor() = default;

    // True when the editor applies to `device`.
    virtual bool valid() const = 0;

    // Stores `device` (possibly null: no device). An editor first calls this,
    // then, if valid(), rebuilds its widgets from keyboard().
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

private:
    std::shared_ptr<KeloDevice> device_;
    EditorHost* host_ = nullptr;
};

} // namespace kelo
