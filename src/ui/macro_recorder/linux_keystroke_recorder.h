#pragma once

// The recorder child of macro recording on Linux (started as "kelo --linux-recorder" through pkexec, with the
// rights to read the kernel's input devices). It reads key events from every keyboard-like device and writes one
// line per event to its standard output, "down:<name>" or "up:<name>", until it reads "q" or the end of its
// standard input. It writes nothing else there.

#include <linux/input.h>

#include <optional>
#include <string>
#include <vector>

namespace kelo {

// The recorder name of a Linux key code ("a", "left shift", "page up", ...), or "unknown" for a key without one.
const char* linux_key_name(int code);

// The line for one kernel input event ("down:a\n"), absent for everything that is not a key press, repeat or
// release. A held key's repeats count as presses, as the keyboard hook of other platforms reports them.
std::optional<std::string> key_event_line(const input_event& event);

// Writes the lines of the key events read from `device_fds` to `output_fd` until `input_fd` gives "q" or ends.
// A device that ends or fails is dropped. Returns the exit code of the child: 0, or 1 when nothing can be read.
int run_key_reader(int input_fd, int output_fd, const std::vector<int>& device_fds);

// The child: opens every /dev/input/event* that reports keys and runs the reader on standard input and output.
int run_linux_recorder();

} // namespace kelo
