/*
 * Plugs a simulated keyboard into an in-process backend and builds keyboard connections that talk
 * through one open handle, with the transport's waits cut short.
 */
#include "support/sim_connection.h"

#include "support/test_data.h"

#include <nlohmann/json.hpp>

namespace kelo::test {

TransportTiming short_transport_timing()
{
    TransportTiming timing;
    timing.read_timeout_ms = 20;
    timing.retry_pause_ms = 0;
    timing.pause = [](int) {};
    return timing;
}

SimConnection::SimConnection(sim::SimOptions options) : timing_(short_transport_timing())
{
    sim = backend->plug(std::move(options));
    handle = backend->device();
    // The options were moved into plug(), so the path is read back from the plugged keyboard.
    handle->open_path(sim->options().path);
}

SimConnection::~SimConnection()
{
    handle->close();
}

std::unique_ptr<Keyboard> SimConnection::connect()
{
    // The keyboard gets a bare pointer to the handle owned here, so it must not outlive this
    // object.
    return std::make_unique<Keyboard>(handle.get());
}

std::unique_ptr<Keyboard> SimConnection::open(const std::optional<nlohmann::ordered_json>& sideload)
{
    auto keyboard = connect();
    keyboard->reload(sideload);
    return keyboard;
}

sim::SimOptions sim_options_for(const QString& definition)
{
    sim::SimOptions options;
    options.definition = read_data(definition);
    return options;
}

} // namespace kelo::test
