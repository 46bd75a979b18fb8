#pragma once

#include "core/hid/hid_backend.h"
#include "sim/command_table.h"
#include "sim/sim_options.h"
#include "sim/sim_state.h"

#include <QByteArray>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kelo::sim {

// What a restarted keyboard's bootloader adds to the keyboard's path.
inline constexpr const char* BOOTLOADER_PATH_SUFFIX = "-bootloader";

// What stays on a device across a restart into its bootloader: the
// keyboard firmware it ran and what that firmware held.
struct SimResident {
    SimOptions options;
    SimState state;
};

// One report the device received, in order of arrival.
struct SimRequest {
    // 1 for the first report the device received.
    uint64_t number = 0;
    // The report as written: report id first, then the message or frame.
    QByteArray report;
    // What the device sent back; absent when it did not answer (a dropped
    // reply, a report it ignores, or a bootloader frame without reply).
    std::optional<QByteArray> reply;
};

// A simulated device: the firmware side of a keyboard (or, in bootloader
// mode, of the product's bootloader). It keeps its own state, checks bounds,
// and answers requests as the firmware does: VIA commands echo the request
// with the answer written in, extension commands answer from byte 0, and
// anything unknown comes back as the request with byte 0 set to 0xFF.
//
// Making one:
//     SimOptions options = options_for_definition_file(path); // or fill one
//     options.layers = 2;
//     auto keyboard = std::make_shared<SimKeyboard>(options);
// Attaching it in-process: SimBackend (sim_backend.h) plugs it under its
// descriptor path; set_hid_backend(backend) makes the program see it. Out of
// process: kelo-sim serves one over the virtual folder contract.
//
// Tests read and change state() and faults() (under lock() while other
// threads may talk to the device), and count and inspect what arrived with
// request_log().
class SimKeyboard {
public:
    // `resident`: for a bootloader, the keyboard it was started from.
    explicit SimKeyboard(SimOptions options, std::shared_ptr<const SimResident> resident = nullptr);

    HidDescriptor descriptor() const;
    const SimOptions& options() const { return options_; }

    SimState& state() { return state_; }
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(mutex_); }
    SimFaults& faults() { return options_.faults; }
    // A copy of the faults taken under the lock, for the transports.
    SimFaults current_faults() const;

    // Replaces the definition and compresses it again.
    void set_definition(const QByteArray& text, Compression compression);

    // Takes one report written to the device (report id first) and returns
    // the reply report, or nothing when the device does not answer. Applies
    // the reply faults (dropping, never answering, vanishing) but not the
    // latency, which belongs to the transport serving the device.
    std::optional<QByteArray> receive(const QByteArray& report);

    // True once the keyboard has answered the jump to the bootloader; it is
    // no longer present from then on.
    bool jumped_to_bootloader() const;
    // The bootloader the keyboard restarts into: the same identifier and USB
    // ids, the bootloader marker as serial number, and a path of its own
    // (the keyboard's path followed by BOOTLOADER_PATH_SUFFIX), as the
    // operating system lists the restarted device anew.
    SimOptions bootloader_options() const;

    // The device that takes this one's place once it has left, or null:
    //  - a keyboard that jumped to its bootloader, with
    //    bootloader_after_reset: that bootloader (bootloader_options());
    //  - a bootloader that rebooted into a complete image: the keyboard it
    //    was started from (or the one its definition describes), at that
    //    keyboard's path, with the same identifier, running the image it
    //    received, unlocked when insecure mode was asked for, and keeping
    //    what its EEPROM held unless blank_after_flash; none with the
    //    never_come_back fault;
    //  - a bootloader that vanished mid-transfer: a bootloader at the same
    //    path that has received nothing.
    std::shared_ptr<SimKeyboard> successor() const;

    // What a host-side fault makes of writing `report` now: absent when the
    // report goes to the device; otherwise the result the write returns,
    // and the device never gets the report (refuse_data_frame,
    // fail_data_frame).
    std::optional<int> host_write_fault(const QByteArray& report);

    // False once the device has vanished (SimFaults::vanish_after) or was
    // taken away with set_present(false).
    bool present() const;
    void set_present(bool present);

    // Reports received since the last clear_request_log(), oldest first.
    // Numbers keep counting across clears, as do the fault counters.
    std::vector<SimRequest> request_log() const;
    uint64_t request_count() const;
    void clear_request_log();

private:
    std::optional<QByteArray> respond(const QByteArray& report);
    std::shared_ptr<SimKeyboard> rebooted_keyboard() const;

    SimOptions options_;
    std::shared_ptr<const SimResident> resident_;
    int data_frame_write_failures_ = 0;
    SimState state_;
    CommandTable commands_;
    mutable std::recursive_mutex mutex_;
    std::vector<SimRequest> log_;
    uint64_t received_ = 0;
    bool present_ = true;
};

} // namespace kelo::sim
