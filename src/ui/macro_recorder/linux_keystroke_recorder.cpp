/*
 * Turns kernel input events into text lines for the process that started it. The entry point
 * collects the descriptors of keyboard-like devices and hands them to the reader loop, which polls
 * them together with the control input. A ready device is read in batches, its events become lines
 * one by one, and the lines go straight to the output with no buffer in between. Everything runs
 * on one thread, so the lines of one device keep the order of its events.
 */
#include "ui/macro_recorder/linux_keystroke_recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

namespace kelo {

namespace {

struct LinuxKeyName {
    int code;
    const char* name;
};

// Key codes of the kernel's input layer and the names the recorder gives them. The names that have keycodes are
// the recorder aliases of the keycode registry; the rest are named so that a reader of the lines sees which key it
// was, and are dropped by the program.
constexpr LinuxKeyName LINUX_KEY_NAMES[] = {
    {KEY_ESC, "esc"},
    {KEY_1, "1"},
    {KEY_2, "2"},
    {KEY_3, "3"},
    {KEY_4, "4"},
    {KEY_5, "5"},
    {KEY_6, "6"},
    {KEY_7, "7"},
    {KEY_8, "8"},
    {KEY_9, "9"},
    {KEY_0, "0"},
    {KEY_MINUS, "-"},
    {KEY_EQUAL, "="},
    {KEY_BACKSPACE, "backspace"},
    {KEY_TAB, "tab"},
    {KEY_Q, "q"},
    {KEY_W, "w"},
    {KEY_E, "e"},
    {KEY_R, "r"},
    {KEY_T, "t"},
    {KEY_Y, "y"},
    {KEY_U, "u"},
    {KEY_I, "i"},
    {KEY_O, "o"},
    {KEY_P, "p"},
    {KEY_LEFTBRACE, "["},
    {KEY_RIGHTBRACE, "]"},
    {KEY_ENTER, "enter"},
    {KEY_LEFTCTRL, "left ctrl"},
    {KEY_A, "a"},
    {KEY_S, "s"},
    {KEY_D, "d"},
    {KEY_F, "f"},
    {KEY_G, "g"},
    {KEY_H, "h"},
    {KEY_J, "j"},
    {KEY_K, "k"},
    {KEY_L, "l"},
    {KEY_SEMICOLON, ";"},
    {KEY_APOSTROPHE, "'"},
    {KEY_GRAVE, "`"},
    {KEY_LEFTSHIFT, "left shift"},
    {KEY_BACKSLASH, "\\"},
    {KEY_Z, "z"},
    {KEY_X, "x"},
    {KEY_C, "c"},
    {KEY_V, "v"},
    {KEY_B, "b"},
    {KEY_N, "n"},
    {KEY_M, "m"},
    {KEY_COMMA, ","},
    {KEY_DOT, "."},
    {KEY_SLASH, "/"},
    {KEY_RIGHTSHIFT, "right shift"},
    {KEY_KPASTERISK, "keypad *"},
    {KEY_LEFTALT, "alt"},
    {KEY_SPACE, "space"},
    {KEY_CAPSLOCK, "caps lock"},
    {KEY_F1, "f1"},
    {KEY_F2, "f2"},
    {KEY_F3, "f3"},
    {KEY_F4, "f4"},
    {KEY_F5, "f5"},
    {KEY_F6, "f6"},
    {KEY_F7, "f7"},
    {KEY_F8, "f8"},
    {KEY_F9, "f9"},
    {KEY_F10, "f10"},
    {KEY_NUMLOCK, "num lock"},
    {KEY_SCROLLLOCK, "scroll lock"},
    {KEY_KP7, "keypad 7"},
    {KEY_KP8, "keypad 8"},
    {KEY_KP9, "keypad 9"},
    {KEY_KPMINUS, "keypad -"},
    {KEY_KP4, "keypad 4"},
    {KEY_KP5, "keypad 5"},
    {KEY_KP6, "keypad 6"},
    {KEY_KPPLUS, "keypad +"},
    {KEY_KP1, "keypad 1"},
    {KEY_KP2, "keypad 2"},
    {KEY_KP3, "keypad 3"},
    {KEY_KP0, "keypad 0"},
    {KEY_KPDOT, "keypad ."},
    {KEY_102ND, "<"},
    {KEY_F11, "f11"},
    {KEY_F12, "f12"},
    {KEY_KPENTER, "keypad enter"},
    {KEY_RIGHTCTRL, "right ctrl"},
    {KEY_KPSLASH, "keypad /"},
    {KEY_SYSRQ, "print screen"},
    {KEY_RIGHTALT, "right alt"},
    {KEY_HOME, "home"},
    {KEY_UP, "up"},
    {KEY_PAGEUP, "page up"},
    {KEY_LEFT, "left"},
    {KEY_RIGHT, "right"},
    {KEY_END, "end"},
    {KEY_DOWN, "down"},
    {KEY_PAGEDOWN, "page down"},
    {KEY_INSERT, "insert"},
    {KEY_DELETE, "delete"},
    {KEY_PAUSE, "pause"},
    {KEY_LEFTMETA, "left windows"},
    {KEY_RIGHTMETA, "right windows"},
    {KEY_COMPOSE, "menu"},
};

// The kernel sends 1 when a key goes down, then 2 for each repeat while it is held, and 0 when it
// is let go.
constexpr int KEY_RELEASE = 0;
constexpr int KEY_PRESS = 1;
constexpr int KEY_REPEAT = 2;

// Events read from a device at once.
constexpr int EVENTS_PER_READ = 64;

// Repeats write() until the whole text is out, since a pipe may take only a part: if 4 of the 7
// bytes of "down:a\n" went out, the next call starts at offset 4. An interrupted call is tried
// again; other errors end in false.
bool write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads what a device has and writes the lines; false when the device ended or failed.
bool forward_events(int device_fd, int output_fd)
{
    input_event events[EVENTS_PER_READ];
    const ssize_t n = ::read(device_fd, events, sizeof events);
    // The devices are opened non-blocking, so a wake-up with nothing to read gives EAGAIN. That
    // and an interrupted call keep the device in the list.
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n == 0)
        return false;
    // A device hands out whole events; a torn tail cannot be one.
    const auto count = static_cast<size_t>(n) / sizeof(input_event);
    // Where an event takes 24 bytes, a read of 72 bytes makes three rounds. Events without a line,
    // such as the synchronising ones between keys, are passed over.
    for (size_t i = 0; i < count; ++i) {
        if (const auto line = key_event_line(events[i]))
            write_all(output_fd, *line);
    }
    return true;
}

// True when the device reports key events of a keyboard (it has the letter A), not just buttons of a mouse or
// a power switch.
bool reports_keys(int fd)
{
    unsigned long types = 0;
    if (::ioctl(fd, EVIOCGBIT(0, sizeof types), &types) < 0 || !(types & (1UL << EV_KEY)))
        return false;
    // One bit per key code: KEY_MAX is 767, so 767 / 8 + 1 = 96 bytes hold the codes 0 to 767.
    // Zeroed first because the kernel may fill fewer bytes than asked for.
    unsigned char keys[KEY_MAX / 8 + 1] = {};
    if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0)
        return false;
    // KEY_A is code 30, which is bit 6 of byte 3 (30 / 8 = 3, 30 % 8 = 6).
    return keys[KEY_A / 8] & (1 << (KEY_A % 8));
}

} // namespace

const char* linux_key_name(int code)
{
    // The result points to a string literal, so it stays valid and must not be freed.
    const auto it = std::find_if(std::begin(LINUX_KEY_NAMES), std::end(LINUX_KEY_NAMES),
                                 [code](const LinuxKeyName& k) { return k.code == code; });
    return it == std::end(LINUX_KEY_NAMES) ? "unknown" : it->name;
}

std::optional<std::string> key_event_line(const input_event& event)
{
    if (event.type != EV_KEY)
        return std::nullopt;
    const char* type = nullptr;
    if (event.value == KEY_PRESS || event.value == KEY_REPEAT)
        type = "down";
    else if (event.value == KEY_RELEASE)
        type = "up";
    else
        return std::nullopt;
    // A repeat of KEY_LEFTSHIFT gives "down:left shift\n"; the release of a key not in the table
    // gives "up:unknown\n".
    return std::string(type) + ':' + linux_key_name(event.code) + '\n';
}

int run_key_reader(int input_fd, int output_fd, const std::vector<int>& device_fds)
{
    std::vector<pollfd> fds;
    for (int fd : device_fds)
        fds.push_back({fd, POLLIN, 0});
    // The control input stays last: the device loops leave it out with i + 1 < size, and back()
    // finds it however many devices were dropped.
    fds.push_back({input_fd, POLLIN, 0});
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // Devices first: the keys typed before "q" arrived are all reported.
        for (size_t i = 0; i + 1 < fds.size();) {
            // A device without a pending flag is not read and stays. A hang-up or error also goes
            // through forward_events, so events still queued are written before the failing read
            // drops the device.
            const bool ok = !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || forward_events(fds[i].fd, output_fd);
            if (ok) {
                ++i;
            } else {
                ::close(fds[i].fd);
                // The next device moves into slot i, so i must not advance here or that device
                // would be skipped.
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Taken anew in each round and after the erasures, because erasing moves the elements.
        // With no device left, the loop still waits for this input.
        pollfd& input = fds.back();
        if (input.revents & (POLLIN | POLLHUP | POLLERR)) {
            char c = 0;
            const ssize_t n = ::read(input.fd, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            // Reading nothing means the other end was closed, so the child also ends when its
            // parent goes away. Other characters are ignored.
            if (n <= 0 || c == 'q')
                break;
        }
    }
    for (size_t i = 0; i + 1 < fds.size(); ++i)
        ::close(fds[i].fd);
    return 0;
}

int run_linux_recorder()
{
    std::vector<int> devices;
    if (DIR* dir = ::opendir("/dev/input")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, "event", 5) != 0)
                continue;
            const std::string path = std::string("/dev/input/") + entry->d_name;
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Descriptors that are kept pass to run_key_reader, which closes them when a device is
            // dropped or the reading ends normally.
            if (reports_keys(fd))
                devices.push_back(fd);
            else
                ::close(fd);
        }
        ::closedir(dir);
    }
    return run_key_reader(STDIN_FILENO, STDOUT_FILENO, devices);
}

} // namespace kelo
