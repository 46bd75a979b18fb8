/*
 * Shortens a recorded list of key events and turns the result into macro actions. Each pass reads
 * one list and returns a new one, so the passes share no state, but macro_optimize depends on
 * their order. The conversion to actions is a separate step that also accepts a list that was not
 * optimised.
 */
#include "core/macro/macro_optimizer.h"

namespace kelo {

namespace {

// The character a tap types, or nothing when the event is not a tap of a printable keycode.
std::optional<QString> typed_character(const Keystroke& event)
{
    const auto* tap = std::get_if<KeyTap>(&event);
    if (!tap || !tap->keycode || !tap->keycode->printable() || tap->keycode->printable()->isEmpty())
        return std::nullopt;
    return tap->keycode->printable();
}

} // namespace

Keystrokes macro_optimize(const Keystrokes& sequence)
{
    // Repeats go first because a tap needs a press directly followed by its release: down A, down
    // A, up A becomes down A, up A, then tap A. Strings come last since they are built from taps.
    return replace_with_string(replace_with_tap(remove_repeats(sequence)));
}

Keystrokes remove_repeats(const Keystrokes& sequence)
{
    Keystrokes out;
    for (const Keystroke& event : sequence) {
        const bool press_or_release = std::holds_alternative<KeyDown>(event) || std::holds_alternative<KeyUp>(event);
        // Comparing with the last kept event shrinks a run of any length to one. Repeated taps
        // stay, as they are separate keystrokes.
        if (press_or_release && !out.empty() && out.back() == event)
            continue;
        out.push_back(event);
    }
    return out;
}

Keystrokes replace_with_tap(const Keystrokes& sequence)
{
    Keystrokes out;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const auto* down = std::get_if<KeyDown>(&sequence[i]);
        if (down && i + 1 < sequence.size()) {
            const auto* up = std::get_if<KeyUp>(&sequence[i + 1]);
            // Press and release are different types, so the release is rewrapped to compare
            // keycodes. Only neighbours pair up: down X, down A, up A, up X gives down X, tap A,
            // up X.
            if (up && KeyDown(up->keycode) == *down) {
                out.push_back(KeyTap(down->keycode));
                ++i;
                continue;
            }
        }
        out.push_back(sequence[i]);
    }
    return out;
}

Keystrokes replace_with_string(const Keystrokes& sequence)
{
    Keystrokes out;
    std::size_t i = 0;
    while (i < sequence.size()) {
        std::size_t end = i;
        QString text;
        while (end < sequence.size()) {
            const std::optional<QString> ch = typed_character(sequence[end]);
            if (!ch)
                break;
            text += *ch;
            ++end;
        }
        // A lone printable tap stays a tap. With no printable tap at i, end equals i and the event
        // is copied, so i advances either way.
        if (end - i >= 2) {
            out.push_back(KeyString(text));
            i = end;
        } else {
            out.push_back(sequence[i]);
            ++i;
        }
    }
    return out;
}

Macro keystrokes_to_actions(const Keystrokes& sequence)
{
    const auto names = [](const BasicKeycode& e) {
        // An event without a keycode becomes KC_NO, which serialising leaves out.
        return QStringList{e.keycode ? e.keycode->qmk_id() : QStringLiteral("KC_NO")};
    };
    Macro out;
    for (const Keystroke& event : sequence) {
        if (const auto* s = std::get_if<KeyString>(&event))
            out.push_back(ActionText(s->string));
        else if (const auto* down = std::get_if<KeyDown>(&event))
            out.push_back(ActionDown(names(*down)));
        else if (const auto* up = std::get_if<KeyUp>(&event))
            out.push_back(ActionUp(names(*up)));
        else
            out.push_back(ActionTap(names(std::get<KeyTap>(event))));
    }
    return out;
}

} // namespace kelo
