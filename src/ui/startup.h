#pragma once

namespace kelo {

// The program: sets up, shows the main window and runs the event loop;
// returns the exit code.
//
// With KELO_EXIT_AFTER_FIRST_PAINT=1 in the environment it leaves the event
// loop right after the main window's first paint (start-up benchmarks).
int run_kelo(int argc, char** argv);

} // namespace kelo
