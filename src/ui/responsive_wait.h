#pragma once

namespace kelo {

// Waits `ms` milliseconds. On the GUI thread the window keeps painting and
// its timers keep running meanwhile; user input waits until the pause is
// over, so nothing the user does can start another exchange with a keyboard
// in the middle of this one. Any other thread sleeps.
void wait_responsively(int ms);

// Makes the transport's retry pauses and the pauses between attempts to
// open a device wait with wait_responsively, so a keyboard that does not
// answer does not freeze the window.
void keep_window_responsive_while_retrying();

} // namespace kelo
