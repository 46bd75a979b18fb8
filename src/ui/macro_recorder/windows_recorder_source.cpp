#include "ui/macro_recorder/windows_recorder_source.h"

#include <QCoreApplication>

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace kelo {

namespace {

struct WindowsKeyName {
    unsigned int virtual_key;
    const char* name;
};

// Virtual-key codes and the recorder names of their keys, without the effect of held modifiers. Letters and digits
// are their own characters (their codes are their upper-case ASCII values) and are not listed.
constexpr WindowsKeyName WINDOWS_KEY_NAMES[] = {
    {VK_RETURN, "enter"},
    {VK_ESCAPE, "esc"},
    {VK_BACK, "backspace"},
    {VK_TAB, "tab"},
    {VK_SPACE, "space"},
    {VK_OEM_MINUS, "-"},
    {VK_OEM_PLUS, "="},
    {VK_OEM_4, "["},
    {VK_OEM_6, "]"},
    {VK_OEM_5, "\\"},
    {VK_OEM_1, ";"},
    {VK_OEM_7, "'"},
    {VK_OEM_3, "`"},
    {VK_OEM_COMMA, ","},
    {VK_OEM_PERIOD, "."},
    {VK_OEM_2, "/"},
    {VK_CAPITAL, "caps lock"},
    {VK_F1, "f1"},
    {VK_F2, "f2"},
    {VK_F3, "f3"},
    {VK_F4, "f4"},
    {VK_F5, "f5"},
    {VK_F6, "f6"},
    {VK_F7, "f7"},
    {VK_F8, "f8"},
    {VK_F9, "f9"},
    {VK_F10, "f10"},
    {VK_F11, "f11"},
    {VK_F12, "f12"},
    {VK_APPS, "menu"},
    {VK_LCONTROL, "left ctrl"},
    {VK_LSHIFT, "left shift"},
    {VK_LMENU, "alt"},
    {VK_LWIN, "left windows"},
    {VK_RCONTROL, "right ctrl"},
    {VK_RSHIFT, "right shift"},
    {VK_RWIN, "right windows"},
    {VK_NUMLOCK, "num lock"},
    {VK_SCROLL, "scroll lock"},
    {VK_PAUSE, "pause"},
    {VK_INSERT, "insert"},
    {VK_HOME, "home"},
    {VK_PRIOR, "page up"},
    {VK_DELETE, "delete"},
    {VK_END, "end"},
    {VK_NEXT, "page down"},
    {VK_RIGHT, "right"},
    {VK_LEFT, "left"},
    {VK_DOWN, "down"},
    {VK_UP, "up"},
};

// The one source whose hook runs; a low-level hook has no user data.
WindowsKeyEventSource* g_recording = nullptr;

LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam)
{
    // Windows asks that codes other than HC_ACTION be passed on untouched.
    if (code == HC_ACTION && g_recording) {
        const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        // The WM_SYS variants arrive for keys pressed while Alt is held; without them such keys
        // would be missing. A held key repeats its down message, so it gives several "down"
        // events.
        const bool down = wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN;
        const bool up = wparam == WM_KEYUP || wparam == WM_SYSKEYUP;
        if (down || up)
            emit g_recording->key_event(QString::fromLatin1(down ? "down" : "up"),
                                        QString::fromLatin1(WindowsKeyEventSource::key_name(info->vkCode)));
    }
    // Hands the key to the next hook; returning a non-zero value instead could swallow it for the
    // whole system.
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

} // namespace

WindowsKeyEventSource::~WindowsKeyEventSource()
{
    stop();
}

const char* WindowsKeyEventSource::key_name(unsigned int virtual_key)
{
    // Shared by all letters and digits: the next such call overwrites it, so a caller must copy
    // the name before asking for another. The hook does so by building a QString at once.
    static char single[2] = {};
    if ((virtual_key >= 'A' && virtual_key <= 'Z') || (virtual_key >= '0' && virtual_key <= '9')) {
        // Code 65 ('A') becomes 65 - 65 + 97 = 'a'. Digits lie below 'A' and keep their value, so
        // 53 stays '5'.
        single[0] = static_cast<char>(virtual_key >= 'A' ? virtual_key - 'A' + 'a' : virtual_key);
        return single;
    }
    const auto it = std::find_if(std::begin(WINDOWS_KEY_NAMES), std::end(WINDOWS_KEY_NAMES),
                                 [virtual_key](const WindowsKeyName& k) { return k.virtual_key == virtual_key; });
    return it == std::end(WINDOWS_KEY_NAMES) ? "unknown" : it->name;
}

void WindowsKeyEventSource::start()
{
    // Removes a hook this source already holds; otherwise its handle would be overwritten and
    // could not be unhooked.
    stop();
    // Thread id 0 makes the hook cover every thread of the desktop, not just this program's.
    hook_ = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, GetModuleHandleW(nullptr), 0);
    if (!hook_) {
        emit failed(QCoreApplication::translate("MacroRecorder", "Recording could not start: the keyboard hook "
                                                                 "was refused (error %1).")
                        .arg(GetLastError()));
        return;
    }
    // Registered only once the hook stands, so a refused start leaves the pointer as it was.
    g_recording = this;
}

void WindowsKeyEventSource::stop()
{
    // hook_ is null before a start, after a refused one and after a stop, which makes a repeated
    // call harmless.
    if (!hook_)
        return;
    UnhookWindowsHookEx(static_cast<HHOOK>(hook_));
    hook_ = nullptr;
    // Another source may have registered itself since; stopping this one must not silence it.
    if (g_recording == this)
        g_recording = nullptr;
}

} // namespace kelo
