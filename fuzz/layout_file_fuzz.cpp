// Feeds arbitrary bytes to restore_layout of a connection to the in-process
// simulated keyboard (keymap, encoders, layout options, macros, dynamic
// entries, QMK settings). Checks what must hold for any input: no crash or
// undefined behaviour, only our own errors, and after every restore (also
// one that failed part-way) the connection's copy equals what another
// connection reads from the keyboard.
#include "core/hid/transport.h"
#include "core/protocol/keyboard.h"
#include "core/util/error.h"
#include "sim/sim_keyboard.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using json = nlohmann::ordered_json;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

json definition()
{
    json row = json::array();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != 1 || c != 1)
                row.push_back(std::to_string(r) + "," + std::to_string(c));
    for (const int e : {0, 2})
        for (int direction = 0; direction < 2; ++direction)
            row.push_back(std::to_string(e) + "," + std::to_string(direction) + "\n\n\n\n\n\n\n\n\ne");
    return {
        {"name", "Fuzz"},
        {"vendorId", "0xFEED"},
        {"productId", "0x0001"},
        {"matrix", {{"rows", 2}, {"cols", 3}}},
        {"layouts",
         {{"labels", json::array({"Split", json::array({"Size", "1", "2", "3"})})}, {"keymap", json::array({row})}}}};
}

std::shared_ptr<kelo::sim::SimKeyboard> make_sim()
{
    kelo::sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition().dump());
    options.layers = 3;
    options.macro_count = 4;
    options.macro_memory = 64;
    options.unlocked = true;
    options.dynamic.tap_dance.resize(2);
    options.dynamic.combo.resize(2);
    options.dynamic.key_override.resize(2);
    return std::make_shared<kelo::sim::SimKeyboard>(options);
}

// The firmware answers directly: no handle, no threads.
kelo::UsbSend direct(std::shared_ptr<kelo::sim::SimKeyboard> sim)
{
    return [sim](kelo::HidHandle*, const QByteArray& request, int) {
        QByteArray report(1, '\0');
        report += request;
        report.append(QByteArray(kelo::MSG_LEN - request.size(), '\0'));
        const std::optional<QByteArray> reply = sim->receive(report);
        if (!reply)
            throw kelo::Error("failed to communicate with the device");
        return *reply;
    };
}

struct Target {
    std::shared_ptr<kelo::sim::SimKeyboard> sim = make_sim();
    // The connection under test, and a second one that reads the keyboard
    // again after every restore.
    kelo::Keyboard keyboard{nullptr, direct(sim)};
    kelo::Keyboard reader{nullptr, direct(sim)};

    Target()
    {
        keyboard.reload();
        reader.reload();
    }

    // What the keyboard holds now, as a layout file: every part a restore
    // writes is read again (the definition and the counts cannot change).
    QByteArray read_back()
    {
        reader.reload_keymap();
        reader.reload_macros_late();
        reader.reload_tap_dance();
        reader.reload_combo();
        reader.reload_key_override();
        reader.reload_settings();
        return save_layout(reader);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Target target;
    target.sim->clear_request_log();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    try {
        restore_layout(target.keyboard, bytes);
    } catch (const kelo::Error&) {
        // A refused file or a value the keyboard cannot hold.
    }
    const QByteArray read_back = target.read_back();
    const QByteArray held = save_layout(target.keyboard);
    if (read_back != held)
        std::fprintf(stderr, "held:      %s\nread back: %s\n", held.constData(), read_back.constData());
    check(read_back == held);
    return 0;
}
