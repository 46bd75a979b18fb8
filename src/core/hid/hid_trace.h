#pragma once

#include "core/hid/hid_backend.h"

#include <memory>

namespace kelo {

// True when KELO_HID_TRACE is set in the environment (read once). The trace
// logs raw reports, and so macro text (often passwords) reaches the console
// and kelo.log; the README says so where it documents the variable.
bool hid_trace_enabled();

// A backend that logs every report written to and read from its devices as
// hexadecimal, and otherwise passes everything to `inner`.
std::shared_ptr<HidBackend> make_tracing_backend(std::shared_ptr<HidBackend> inner);

} // namespace kelo
