/*
 * Turns one macro from the simulated keyboard's zero-separated buffer into a list of key presses,
 * releases and delays. `play_macro` cuts out the macro's bytes and hands them to a `Player`, which
 * fixes the format at construction from the firmware kind and its protocol version. The player
 * walks the bytes with one shared read position: a helper for an action moves it past the bytes it
 * used, or returns false when the macro ends inside the action. Playback then stops and keeps the
 * events gathered so far.
 */
#include "sim/macro_playback.h"

#include <QList>

#include <optional>
#include <utility>

namespace kelo::sim {

namespace {

constexpr uint8_t PREFIX = 1;
constexpr uint8_t TAP = 1;
constexpr uint8_t PRESS = 2;
constexpr uint8_t RELEASE = 3;
constexpr uint8_t DELAY = 4;
constexpr uint8_t TAP_WIDE = 5;
constexpr uint8_t PRESS_WIDE = 6;
constexpr uint8_t RELEASE_WIDE = 7;
// A wide action's code is its one-byte action's moved by one fixed step; playback relies on it.
static_assert(PRESS_WIDE - TAP_WIDE == PRESS - TAP && RELEASE_WIDE - TAP_WIDE == RELEASE - TAP);
constexpr char DELAY_END = '|';

constexpr int PREFIX_SINCE_VIA = 11;
constexpr uint32_t PREFIX_SINCE_EXTENSION = 2;

constexpr int KC_LSHIFT = 0xE1;

// The key and shift state that types an ASCII character on a US layout.
std::optional<std::pair<int, bool>> key_for_character(uint8_t c)
{
    // Letters and the digits 1 to 9 have consecutive keycodes, so the distance from the first is
    // enough: 'c' gives 0x04 + 2 = 0x06. Zero comes after nine, hence its own case.
    if (c >= 'a' && c <= 'z')
        return std::pair{0x04 + (c - 'a'), false};
    if (c >= 'A' && c <= 'Z')
        return std::pair{0x04 + (c - 'A'), true};
    if (c >= '1' && c <= '9')
        return std::pair{0x1E + (c - '1'), false};
    if (c == '0')
        return std::pair{0x27, false};
    // Each string runs parallel to the keycode array below it, so a character added to one needs
    // its keycode at the same place in the other. The loops stop at the string's end, not the
    // array's.
    static const char* const plain = "\n\x1b\b\t -=[]\\;'`,./";
    static const int plain_keys[] = {0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
                                     0x30, 0x31, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
    static const char* const shifted = "!@#$%^&*()_+{}|:\"~<>?";
    static const int shifted_keys[] = {0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D,
                                       0x2E, 0x2F, 0x30, 0x31, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
    for (int i = 0; plain[i]; ++i) {
        if (static_cast<uint8_t>(plain[i]) == c)
            return std::pair{plain_keys[i], false};
    }
    for (int i = 0; shifted[i]; ++i) {
        if (static_cast<uint8_t>(shifted[i]) == c)
            return std::pair{shifted_keys[i], true};
    }
    return std::nullopt;
}

class Player {
public:
    explicit Player(const SimState& state)
        : stock_(!state.extension),
          prefixed_(stock_ ? state.via_protocol >= PREFIX_SINCE_VIA : state.kelo_protocol >= PREFIX_SINCE_EXTENSION)
    {
    }

    std::vector<SimKeyEvent> play(const QByteArray& macro)
    {
        data_ = macro;
        pos_ = 0;
        while (pos_ < data_.size()) {
            const uint8_t b = byte(pos_);
            if (prefixed_ && b == PREFIX) {
                if (!prefixed_action())
                    break;
            } else if (!prefixed_ && b >= TAP && b <= (stock_ ? RELEASE : RELEASE_WIDE) && b != DELAY) {
                // Without a prefix the keycode follows the code directly. A 4 is no action here:
                // it falls through to `type`, which has no key for it.
                if (!key_action(b, pos_ + 1))
                    break;
            } else {
                type(b);
                ++pos_;
            }
        }
        return std::move(events_);
    }

private:
    uint8_t byte(int at) const { return static_cast<uint8_t>(data_[at]); }

    void press(int kc) { events_.push_back({SimKeyEvent::Kind::Press, kc}); }
    void release(int kc) { events_.push_back({SimKeyEvent::Kind::Release, kc}); }

    void type(uint8_t c)
    {
        const auto key = key_for_character(c);
        if (!key)
            return;
        if (key->second)
            press(KC_LSHIFT);
        press(key->first);
        release(key->first);
        if (key->second)
            release(KC_LSHIFT);
    }

    // A key action whose code is `code` and whose keycode starts at `at`;
    // false when the macro ends inside it.
    bool key_action(uint8_t code, int at)
    {
        const bool wide = code >= TAP_WIDE;
        const int size = wide ? 2 : 1;
        // Checked before any keycode byte is read, so a cut-off action adds no event.
        if (at + size > data_.size())
            return false;
        int kc = byte(at);
        if (wide) {
            kc |= byte(at + 1) << 8;
            // Zero bytes separate macros, so a keycode with a zero low byte is stored with 0xFF as
            // its high byte: the bytes 04 FF read as 0xFF04 and become 0x0400.
            if (kc > 0xFF00)
                kc = (kc & 0xFF) << 8;
            // Moves codes 5 to 7 onto 1 to 3, so that the tests below serve both widths: 6 - 4 =
            // 2, a press.
            code = static_cast<uint8_t>(code - (TAP_WIDE - TAP));
        }
        if (code == TAP || code == PRESS)
            press(kc);
        if (code == TAP || code == RELEASE)
            release(kc);
        pos_ = at + size;
        return true;
    }

    bool prefixed_action()
    {
        if (pos_ + 1 >= data_.size())
            return false;
        const uint8_t code = byte(pos_ + 1);
        if (code == DELAY)
            return stock_ ? decimal_delay() : two_byte_delay();
        if (code == TAP || code == PRESS || code == RELEASE || (!stock_ && code >= TAP_WIDE && code <= RELEASE_WIDE))
            return key_action(code, pos_ + 2);
        // An action the firmware does not know is skipped with its code.
        pos_ += 2;
        return true;
    }

    // Builds the number digit by digit ("250|" goes 2, 25, 250) and passes over other characters.
    // Without the closing '|' no delay is added and playback ends.
    bool decimal_delay()
    {
        int at = pos_ + 2;
        int ms = 0;
        for (; at < data_.size() && data_[at] != DELAY_END; ++at) {
            if (data_[at] >= '0' && data_[at] <= '9')
                ms = ms * 10 + (data_[at] - '0');
        }
        if (at >= data_.size())
            return false;
        events_.push_back({SimKeyEvent::Kind::Delay, ms});
        pos_ = at + 1;
        return true;
    }

    bool two_byte_delay()
    {
        if (pos_ + 3 >= data_.size())
            return false;
        // Both bytes are stored one higher to keep zero out of the macro, which leaves 255 values
        // for each: 236 and 4 give 235 + 3 * 255 = 1000.
        events_.push_back({SimKeyEvent::Kind::Delay, (byte(pos_ + 2) - 1) + (byte(pos_ + 3) - 1) * 255});
        pos_ += 4;
        return true;
    }

    // Must stay declared before `prefixed_`, whose initializer reads it.
    const bool stock_;
    const bool prefixed_;
    QByteArray data_;
    int pos_ = 0;
    std::vector<SimKeyEvent> events_;
};

} // namespace

QString SimKeyEvent::text() const
{
    switch (kind) {
    case Kind::Press:
        return QStringLiteral("press 0x%1").arg(value, 2, 16, QLatin1Char('0'));
    case Kind::Release:
        return QStringLiteral("release 0x%1").arg(value, 2, 16, QLatin1Char('0'));
    case Kind::Delay:
        return QStringLiteral("delay %1").arg(value);
    }
    return {};
}

std::vector<SimKeyEvent> play_macro(const SimState& state, int index)
{
    const QByteArray& buffer = state.macro_buffer;
    if (buffer.isEmpty() || buffer.back() != '\0' || index < 0 || index >= state.macro_count)
        return {};
    // The bytes "ab", 0, "c", 0 split into "ab", "c" and an empty piece, so indexes 0 and 1 are
    // macros.
    const QList<QByteArray> macros = buffer.split('\0');
    // The last piece is what follows the final zero byte, not a macro.
    if (index >= macros.size() - 1)
        return {};
    return Player(state).play(macros[index]);
}

} // namespace kelo::sim
