#pragma once

#include "core/hid/hid_backend.h"
#include "sim/sim_keyboard.h"

#include <memory>

namespace kelo::sim {

// An in-process HID backend hosting any number of simulated devices, each
// under its descriptor path. Handles talk to the devices directly; as with
// hidraw, every open handle of a device receives every reply it sends.
//
//     auto backend = std::make_shared<SimBackend>();
//     auto keyboard = backend->plug(options);   // appears in enumerate()
//     kelo::set_hid_backend(backend);           // the program now sees it
//     ...
//     backend->unplug(keyboard->options().path); // open handles now fail
//
// A device that vanishes by its own fault (SimFaults::vanish_after) leaves the
// enumeration the same way.
class SimBackend : public HidBackend {
public:
    SimBackend();
    ~SimBackend() override;

    // Plugs a device in; throws kelo::Error when its path is already taken.
    std::shared_ptr<SimKeyboard> plug(std::shared_ptr<SimKeyboard> keyboard);
    std::shared_ptr<SimKeyboard> plug(SimOptions options);
    // Takes the device at `path` away; reads on its open handles fail with
    // OsError once the replies already sent are read, writes return -1.
    void unplug(const QByteArray& path);
    // Every device plugged so far, the ones that took a restarted device's
    // place included, in order (tests follow a keyboard through its
    // bootloader and back with it).
    std::vector<std::shared_ptr<SimKeyboard>> history() const;
    // The device plugged at `path`, or null.
    std::shared_ptr<SimKeyboard> keyboard(const QByteArray& path) const;

    std::vector<HidDescriptor> enumerate() override;
    std::unique_ptr<HidHandle> device() override;
    // Its devices live in this process only: no other program needs telling.
    QByteArray lock_key(const QByteArray&) override { return {}; }

    struct Registry;

private:
    std::shared_ptr<Registry> registry_;
};

} // namespace kelo::sim
