#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace kelo {

class KeloDevice;

// Commands of the product's bootloader: the byte after "VC" in a command
// frame. The version and identifier queries answer 8 bytes; the others
// answer nothing.
inline constexpr uint8_t KEBL_CMD_VERSION = 0x00;
inline constexpr uint8_t KEBL_CMD_UID = 0x01;
// Argument: the number of 64-byte blocks, 16-bit little-endian; the data
// frames follow, one per block.
inline constexpr uint8_t KEBL_CMD_START = 0x02;
inline constexpr uint8_t KEBL_CMD_REBOOT = 0x03;
// Sent before the reboot when a layout is to be written back afterwards:
// the keyboard then comes back unlocked.
inline constexpr uint8_t KEBL_CMD_INSECURE = 0x04;
inline constexpr int KEBL_REPLY_LEN = 8;
// What a transfer that sent everything ends with.
inline constexpr char IMAGE_SENT[] = "The whole image was sent.";
// Bootloader versions the transfer speaks.
inline constexpr int KEBL_MAX_VERSION = 1;

// How often send_retries writes a frame whose write fails.
inline constexpr int SEND_ATTEMPTS = 200;

// The waits of a firmware update. The defaults are the production values;
// tests shorten them. Process-wide, read once at the start of each step.
struct FlashTiming {
    // Pause after a frame write that failed (negative result).
    int send_retry_pause_ms = 10;
    // How long the transfer waits for each reply of the bootloader.
    int reply_timeout_ms = 5000;
    // How long each burst of version queries waits while an interrupted
    // transfer's remaining frames are filled.
    int drain_reply_ms = 5;
    // How long the update looks for the bootloader after the keyboard's
    // restart, and for the keyboard after the bootloader's reboot.
    int bootloader_search_ms = 30000;
    int keyboard_search_ms = 60000;
    // Pause between two searches.
    int search_interval_ms = 1000;
    // Carries out send_retries' pause; empty sleeps the calling thread.
    std::function<void(int ms)> pause;
};

FlashTiming flash_timing();
void set_flash_timing(FlashTiming timing);

class ScopedFlashTiming {
public:
    explicit ScopedFlashTiming(FlashTiming timing);
    ~ScopedFlashTiming();
    ScopedFlashTiming(const ScopedFlashTiming&) = delete;
    ScopedFlashTiming& operator=(const ScopedFlashTiming&) = delete;

private:
    FlashTiming previous_;
};

// "5 seconds", "1 second", "250 ms": a limit as the messages name it.
QString duration_text(int ms);

// A 64-byte command frame: "VC", the command, its arguments, zero bytes.
QByteArray kebl_command(uint8_t command, const QByteArray& arguments = {});

// Writes one 64-byte frame: true once a write reports the whole report (65
// bytes with the report id). A negative result (or an operating-system
// error) is retried after a pause, up to SEND_ATTEMPTS writes in all; any
// other count, or a device that is gone, answers false at once. Throws
// kelo::Error "sending invalid data length" for a frame of another length.
bool send_retries(KeloDevice& device, const QByteArray& frame);

// Where the transfer reports, each from the thread it runs on.
struct FlashCallbacks {
    std::function<void(const QString& line)> on_log;
    // Bytes sent over the zero-filled image length, after every block.
    std::function<void(double fraction)> on_progress;
    std::function<void(const QString& message)> on_complete;
    std::function<void(const QString& message)> on_error;
};

// The transfer of `package` to the open bootloader `device`: checks the
// package (signature, digest, size) before anything is sent, asks the
// bootloader's version and identifier (each reply awaited at most
// FlashTiming::reply_timeout_ms), sends the start command and every block,
// then, when `enable_insecure`, the insecure command, and the reboot.
// A bootloader that does not answer the version query most likely still
// waits for the rest of an image whose transfer was interrupted (the program
// that sent it was stopped): it takes every frame as data until the image is
// whole. The transfer says so, then sends version queries (at most
// FIRMWARE_MAX_BLOCKS, in bursts each followed by a wait of
// FlashTiming::drain_reply_ms) until one is answered, and goes on from there.
// Ends with exactly one call of on_complete (IMAGE_SENT: the protocol reads
// nothing back, so only the bootloader leaving tells more) or on_error (the
// message); nothing it meets, not even an exception, leaves it otherwise.
void cmd_flash(KeloDevice& device, const QByteArray& package, bool enable_insecure, const FlashCallbacks& callbacks);

} // namespace kelo
