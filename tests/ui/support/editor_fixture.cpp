/*
 * Sets up process-wide state for one editor test: a simulated keyboard goes into a backend, that
 * backend becomes the HID backend, and an entry opened on it supplies the keycode registry.
 * Placing an editor then shows it in a container and rebuilds it from the same entry.
 */
#include "ui/support/editor_fixture.h"

#include "core/keycodes/keycode_registry.h"
#include "core/util/error.h"
#include "support/sim_connection.h"
#include "ui/basic_editor.h"
#include "ui/editor_container.h"

#include <nlohmann/json.hpp>

#include <QTest>

namespace kelo::test {

EditorFixture::EditorFixture(sim::SimOptions options, std::optional<nlohmann::ordered_json> sideload)
    : transport_timing_(short_transport_timing()), device_timing_({0, 50, [](int) {}}), sideload_(std::move(sideload))
{
    sim_ = backend->plug(std::move(options));
    set_hid_backend(backend);
    // Reads the member sideload_, since the parameter has already been moved from.
    entry_ = std::make_shared<KeloKeyboard>(sim_->descriptor(), sideload_.has_value(), false);
    entry_->open(sideload_);
    // As the window does for the keyboard it shows.
    install_keycode_registry(keyboard().keycodes());
}

// The container goes first, while the entry is still open, and the global registry and backend are
// cleared last.
EditorFixture::~EditorFixture()
{
    container_.reset();
    entry_->close();
    install_keycode_registry(nullptr);
    set_hid_backend(nullptr);
}

sim::SimOptions EditorFixture::demo_keyboard()
{
    return sim::options_for_definition_file(QStringLiteral(KELO_SOURCE_DIR "/resources/demo/demo_keyboard.json"));
}

Keyboard& EditorFixture::keyboard() const
{
    Keyboard* keyboard = entry_->keyboard();
    if (!keyboard)
        throw Error("the fixture's keyboard is not open");
    return *keyboard;
}

BasicEditor& EditorFixture::editor() const
{
    if (!container_)
        throw Error("no editor is placed in the fixture");
    return *container_->editor();
}

void EditorFixture::place_editor(BasicEditor* editor)
{
    editor->set_host(&host);
    container_ = std::make_unique<EditorContainer>(editor);
    container_->resize(1000, 700);
    container_->show();
    if (!QTest::qWaitForWindowExposed(container_.get()))
        throw Error("the editor's container was never shown");
    rebuild();
}

void EditorFixture::rebuild()
{
    // An entry without a keyboard leaves the registry as it was, yet the editor is still rebuilt.
    if (entry_->keyboard())
        install_keycode_registry(entry_->keyboard()->keycodes());
    editor().rebuild(entry_);
}

void EditorFixture::reopen()
{
    entry_->close();
    entry_->open(sideload_);
    // Throws if opening again gave no keyboard, before the editor is touched.
    install_keycode_registry(keyboard().keycodes());
    if (container_)
        rebuild();
}

} // namespace kelo::test
