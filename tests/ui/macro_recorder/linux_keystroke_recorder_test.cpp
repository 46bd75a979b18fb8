#include "ui/macro_recorder/linux_keystroke_recorder.h"

#include "core/keycodes/keycode.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

using kelo::key_event_line;
using kelo::linux_key_name;

input_event event(int type, int code, int value)
{
    input_event e{};
    e.type = static_cast<__u16>(type);
    e.code = static_cast<__u16>(code);
    e.value = value;
    return e;
}

// A pipe that closes the ends still open when a test leaves. If other code has closed an end, its
// entry in fds must be set to -1, or the destructor closes the same number again, which may by
// then belong to another file.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    // Nothing reads while a test fills the pipe, so the data must fit into the pipe's buffer or
    // the call blocks.
    void write(const void* data, size_t size) { ASSERT_EQ(::write(fds[1], data, size), static_cast<ssize_t>(size)); }
    void close_read()
    {
        if (fds[0] >= 0)
            ::close(fds[0]);
        fds[0] = -1;
    }
    void close_write()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    // Reads until end of file, which comes when no write end is open any more. Call close_write
    // first, or the last read waits forever.
    std::string read_all()
    {
        std::string out;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(n));
        return out;
    }
    int fds[2] = {-1, -1};
};

TEST(LinuxKeystrokeRecorder, NamesKeysAsTheRecorderAliasesOfTheRegistry)
{
    const std::pair<int, const char*> cases[] = {
        {KEY_A, "a"},
        {KEY_1, "1"},
        {KEY_ENTER, "enter"},
        {KEY_LEFTSHIFT, "left shift"},
        {KEY_PAGEUP, "page up"},
        {KEY_F12, "f12"},
        {KEY_LEFTALT, "alt"},
        {KEY_LEFTMETA, "left windows"},
        {KEY_GRAVE, "`"},
        {KEY_BACKSLASH, "\\"},
        {KEY_KP1, "keypad 1"},
        {KEY_MAX, "unknown"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_STREQ(linux_key_name(code), name) << code;

    // Every key the table names either has a keycode, or is one of the keys the program does not record.
    const std::set<std::string> not_recorded{"keypad *", "keypad 7",     "keypad 8",  "keypad 9", "keypad -",
                                             "keypad 4", "keypad 5",     "keypad 6",  "keypad +", "keypad 1",
                                             "keypad 2", "keypad 3",     "keypad 0",  "keypad .", "keypad enter",
                                             "keypad /", "print screen", "right alt", "<",        "unknown"};
    std::set<std::string> named;
    for (int code = 0; code < KEY_MAX; ++code) {
        const std::string name = linux_key_name(code);
        named.insert(name);
        if (!not_recorded.count(name)) {
            EXPECT_NE(kelo::Keycode::find_by_recorder_alias(QString::fromStdString(name)), nullptr) << name;
        }
    }
    // All letters, digits and F-keys are there.
    for (const char* name : {"a", "z", "0", "9", "f1", "f10", "space", "right ctrl", "delete", "menu"})
        EXPECT_TRUE(named.count(name)) << name;
}

TEST(LinuxKeystrokeRecorder, OnlyKeyPressesRepeatsAndReleasesBecomeLines)
{
    EXPECT_EQ(key_event_line(event(EV_KEY, KEY_A, 1)), std::optional<std::string>("down:a\n"));
    // The kernel sends 1 for a press, 2 for a repeat and 0 for a release. A repeat gives another
    // down line, so a held key shows as several downs and one up.
    EXPECT_EQ(key_event_line(event(EV_KEY, KEY_A, 2)), std::optional<std::string>("down:a\n"));
    EXPECT_EQ(key_event_line(event(EV_KEY, KEY_A, 0)), std::optional<std::string>("up:a\n"));
    EXPECT_EQ(key_event_line(event(EV_SYN, SYN_REPORT, 0)), std::nullopt);
    EXPECT_EQ(key_event_line(event(EV_MSC, MSC_SCAN, 30)), std::nullopt);
    EXPECT_EQ(key_event_line(event(EV_REL, REL_X, 1)), std::nullopt);
    // Even for a key event, a value outside 0 to 2 gives no line.
    EXPECT_EQ(key_event_line(event(EV_KEY, KEY_A, 7)), std::nullopt);
}

TEST(LinuxKeystrokeRecorder, ReportsTheKeysOfEveryDeviceUntilQ)
{
    Pipe keyboard;
    Pipe second_keyboard;
    Pipe input;
    Pipe output;
    const input_event typed[] = {
        event(EV_MSC, MSC_SCAN, 0x70004), event(EV_KEY, KEY_LEFTSHIFT, 1), event(EV_SYN, SYN_REPORT, 0),
        event(EV_KEY, KEY_A, 1),          event(EV_KEY, KEY_A, 2),         event(EV_KEY, KEY_A, 0),
        event(EV_KEY, KEY_LEFTSHIFT, 0),  event(EV_KEY, KEY_KP1, 1),       event(EV_KEY, 0x2ff, 1),
    };
    keyboard.write(typed, sizeof typed);
    const input_event other = event(EV_KEY, KEY_F1, 1);
    second_keyboard.write(&other, sizeof other);
    input.write("xq", 2);

    const int code = kelo::run_key_reader(input.fds[0], output.fds[1], {keyboard.fds[0], second_keyboard.fds[0]});
    // The reader closed the devices.
    keyboard.fds[0] = -1;
    second_keyboard.fds[0] = -1;
    output.close_write();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(output.read_all(), "down:left shift\ndown:a\ndown:a\nup:a\nup:left shift\ndown:keypad 1\n"
                                 "down:unknown\ndown:f1\n");
}

TEST(LinuxKeystrokeRecorder, EndsWhenItsInputEndsAndDropsADeviceThatGoes)
{
    Pipe keyboard;
    Pipe input;
    Pipe output;
    const input_event typed = event(EV_KEY, KEY_B, 1);
    keyboard.write(&typed, sizeof typed);
    // The device delivers its one event and then end of file. The input is closed without a q, so
    // the reader must also end on that, or the call below never returns.
    keyboard.close_write();
    input.close_write();

    EXPECT_EQ(kelo::run_key_reader(input.fds[0], output.fds[1], {keyboard.fds[0]}), 0);
    keyboard.fds[0] = -1;
    output.close_write();
    EXPECT_EQ(output.read_all(), "down:b\n");
}

} // namespace
