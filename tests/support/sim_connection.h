#pragma once

#include "core/hid/hid_backend.h"
#include "core/hid/transport.h"
#include "core/protocol/keyboard.h"
#include "sim/sim_backend.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace kelo::test {

// A simulated keyboard plugged into an in-process backend, with an open
// handle the connection under test talks through (the real transport, with
// its time-outs shortened so that a lost reply costs milliseconds).
//
//     SimConnection link(options);
//     auto keyboard = link.open();          // Keyboard on the handle, reloaded
//     link.sim->request_log();              // what reached the firmware
class SimConnection {
public:
    explicit SimConnection(sim::SimOptions options);
    ~SimConnection();
    SimConnection(const SimConnection&) = delete;
    SimConnection& operator=(const SimConnection&) = delete;

    // A connection on the handle, reloaded with `sideload` (or from the
    // keyboard). Errors of the reload leave through here.
    std::unique_ptr<Keyboard> open(const std::optional<nlohmann::ordered_json>& sideload = std::nullopt);
    // A connection on the handle, not reloaded.
    std::unique_ptr<Keyboard> connect();

    std::shared_ptr<sim::SimBackend> backend = std::make_shared<sim::SimBackend>();
    std::shared_ptr<sim::SimKeyboard> sim;
    std::unique_ptr<HidHandle> handle;

private:
    ScopedTransportTiming timing_;
};

// The transport's time-outs shortened so that a lost reply costs
// milliseconds instead of seconds.
TransportTiming short_transport_timing();

// Options of a simulated keyboard serving `definition` (a file below
// tests/data).
sim::SimOptions sim_options_for(const QString& definition);

} // namespace kelo::test
