#pragma once

#include "core/devices/device_timing.h"
#include "core/devices/kelo_device.h"
#include "core/hid/transport.h"
#include "sim/sim_backend.h"
#include "ui/editor_host.h"
#include "ui/message_box.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kelo {
class BasicEditor;
class EditorContainer;
class Keyboard;
} // namespace kelo

namespace kelo::test {

// The window as an editor sees it, recording what the editor asks of it.
class HostStandIn : public EditorHost {
public:
    void lock_ui() override
    {
        ++lock_count;
        ++locks_taken;
    }
    void unlock_ui() override { --lock_count; }
    TabbedKeycodes* keycode_tray() const override { return tray; }
    void show_error(const QString& text) override { errors.push_back(text); }
    void refresh_devices() override { ++refreshes; }

    // Locks open now, and locks ever taken.
    int lock_count = 0;
    int locks_taken = 0;
    std::vector<QString> errors;
    int refreshes = 0;
    // Null unless the test puts a tray in place.
    TabbedKeycodes* tray = nullptr;
};

// One editor on a simulated keyboard, as the window would show it: a
// keyboard entry on an in-process simulator (opened and loaded through the
// real connection), the editor inside an EditorContainer that is shown
// offscreen, and a host stand-in. Boxes the editor raises are answered
// through `boxes` (give answers in advance there).
//
//     EditorFixture fixture;                        // the demo keyboard
//     auto& editor = fixture.place(new KeymapEditor());
//     ... click in editor ...
//     EXPECT_EQ(fixture.sim().state().keymap[0], 0x0004);
//
// The transport's time-outs are short, so a lost reply costs milliseconds.
class EditorFixture {
public:
    // The keyboard `options` describe; with `sideload`, the entry is opened
    // with that definition instead of the keyboard's.
    explicit EditorFixture(sim::SimOptions options = demo_keyboard(),
                           std::optional<nlohmann::ordered_json> sideload = std::nullopt);
    ~EditorFixture();
    EditorFixture(const EditorFixture&) = delete;
    EditorFixture& operator=(const EditorFixture&) = delete;

    // Options of a simulated keyboard serving the demo definition shipped
    // with the program.
    static sim::SimOptions demo_keyboard();

    // Takes `editor` (the container owns it from now on), gives it the host
    // and rebuilds it for the keyboard.
    template <typename Editor>
    Editor& place(Editor* editor)
    {
        place_editor(editor);
        return *editor;
    }

    // Rebuilds the editor for the entry, as the window does after a layout
    // restore.
    void rebuild();
    // Closes the device and opens it again, then rebuilds the editor, as a
    // Refresh does.
    void reopen();

    KeloKeyboard& entry() const { return *entry_; }
    const std::shared_ptr<KeloKeyboard>& entry_pointer() const { return entry_; }
    Keyboard& keyboard() const;
    sim::SimKeyboard& sim() const { return *sim_; }
    EditorContainer& container() const { return *container_; }
    BasicEditor& editor() const;

    HostStandIn host;
    MessageBoxAnswers boxes;
    std::shared_ptr<sim::SimBackend> backend = std::make_shared<sim::SimBackend>();

private:
    void place_editor(BasicEditor* editor);

    ScopedTransportTiming transport_timing_;
    ScopedDeviceTiming device_timing_;
    std::shared_ptr<sim::SimKeyboard> sim_;
    std::optional<nlohmann::ordered_json> sideload_;
    std::shared_ptr<KeloKeyboard> entry_;
    std::unique_ptr<EditorContainer> container_;
};

} // namespace kelo::test
