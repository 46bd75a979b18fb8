#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace kelo {

struct KeycodeRegistry;

// Byte codes inside a stored macro. A zero byte ends a macro, so none of them is 0.
inline constexpr uint8_t SS_QMK_PREFIX = 1; // starts every key or delay action in format version 2
inline constexpr uint8_t SS_TAP_CODE = 1;   // keycode below 256
inline constexpr uint8_t SS_DOWN_CODE = 2;
inline constexpr uint8_t SS_UP_CODE = 3;
inline constexpr uint8_t SS_DELAY_CODE = 4;      // format version 2 only
inline constexpr uint8_t KELO_MACRO_EXT_TAP = 5; // keycode of 256 or more, two bytes follow
inline constexpr uint8_t KELO_MACRO_EXT_DOWN = 6;
inline constexpr uint8_t KELO_MACRO_EXT_UP = 7;

// The longest delay the two delay bytes can carry: 254 * 255 + 254 ms.
inline constexpr int MAX_MACRO_DELAY_MS = 65024;
// Ends the decimal digits of a delay in stock firmware's macros.
inline constexpr char SS_DELAY_END = '|';

// The macro format a keyboard with this extension protocol uses: 2 (prefix byte, delays) from protocol 2 on, else 1.
int macro_format_version(int64_t kelo_protocol);

// How a keyboard stores the actions of its macros.
struct MacroFormat {
    // 1: a key action is its code and a keycode byte; 2: key and delay actions follow the prefix byte.
    int version = 1;
    // Keycodes of 256 and more travel as codes 5-7 with two bytes. Stock firmware knows one-byte keycodes only; there
    // such a keycode cannot be stored.
    bool two_byte_keycodes = true;
    // How a delay is written behind the prefix and the delay code: two bytes that are never zero (the product's form),
    // or stock firmware's decimal digits ended by '|'.
    bool decimal_delays = false;
    // The keyboard's keycodes, which name the numbers of its key actions; null for the registry in force. Not owned:
    // a format lives no longer than the keyboard it was asked from.
    const KeycodeRegistry* keycodes = nullptr;

    MacroFormat(int version, bool two_byte_keycodes, bool decimal_delays = false)
        : version(version), two_byte_keycodes(two_byte_keycodes), decimal_delays(decimal_delays)
    {
    }
    // A product keyboard's format follows from its extension version alone, so a version stands for its format.
    MacroFormat(int64_t kelo_protocol) : version(macro_format_version(kelo_protocol)) {}

    bool operator==(const MacroFormat&) const = default;

    // `keycodes`, or the registry in force.
    const KeycodeRegistry& registry() const;
};

// Only the prefixed format has a delay action.
inline bool macro_holds_delays(const MacroFormat& format)
{
    return format.version >= 2;
}

// One step of a macro. Every action has a tag naming its kind in layout files and macro text; the concrete kinds
// below are plain values that can be copied and compared.
class BasicAction {
public:
    virtual ~BasicAction() = default;

    virtual QString tag() const { return QStringLiteral("unknown"); }
    // The action's bytes in a keyboard's macro format.
    virtual QByteArray serialize(const MacroFormat& format) const;
    // The layout-file form: [tag, contents...].
    virtual nlohmann::ordered_json save() const;
    // Fills the action from a layout-file form. Throws kelo::Error "cannot restore <action>: expected tag=<tag> got
    // tag=<form's tag>" when the form is of another kind, and a "cannot restore" error when its contents are unusable.
    virtual void restore(const nlohmann::ordered_json& form);
    // How the action prints in messages, e.g. ActionTap(KC_A, KC_B).
    virtual QString repr() const { return QStringLiteral("BasicAction()"); }

protected:
    BasicAction() = default;
    BasicAction(const BasicAction&) = default;
    BasicAction& operator=(const BasicAction&) = default;

    // Throws unless the form is an array starting with this action's tag.
    void check_tag(const nlohmann::ordered_json& form) const;
    [[noreturn]] void fail_restore(const QString& reason) const;
};

class ActionText : public BasicAction {
public:
    explicit ActionText(QString text = {}) : text(std::move(text)) {}

    QString tag() const override { return QStringLiteral("text"); }
    QByteArray serialize(const MacroFormat& format) const override;
    nlohmann::ordered_json save() const override;
    void restore(const nlohmann::ordered_json& form) override;
    QString repr() const override;

    friend bool operator==(const ActionText& a, const ActionText& b) { return a.text == b.text; }

    QString text;
};

// A list of keycode strings pressed, released or tapped in order.
class ActionSequence : public BasicAction {
public:
    QString tag() const override { return QStringLiteral("unknown-sequence"); }
    QByteArray serialize(const MacroFormat& format) const override;
    nlohmann::ordered_json save() const override;
    void restore(const nlohmann::ordered_json& form) override;
    QString repr() const override;

    // The code byte of this kind for a keycode number: the one-byte code below 256, the two-byte code above.
    virtual uint8_t serialize_prefix(int kc) const = 0;

    QStringList sequence;

protected:
    explicit ActionSequence(QStringList sequence) : sequence(std::move(sequence)) {}
    virtual QString class_name() const = 0;
};

class ActionDown : public ActionSequence {
public:
    explicit ActionDown(QStringList sequence = {}) : ActionSequence(std::move(sequence)) {}
    QString tag() const override { return QStringLiteral("down"); }
    uint8_t serialize_prefix(int kc) const override { return kc < 256 ? SS_DOWN_CODE : KELO_MACRO_EXT_DOWN; }
    friend bool operator==(const ActionDown& a, const ActionDown& b) { return a.sequence == b.sequence; }

protected:
    QString class_name() const override { return QStringLiteral("ActionDown"); }
};

class ActionUp : public ActionSequence {
public:
    explicit ActionUp(QStringList sequence = {}) : ActionSequence(std::move(sequence)) {}
    QString tag() const override { return QStringLiteral("up"); }
    uint8_t serialize_prefix(int kc) const override { return kc < 256 ? SS_UP_CODE : KELO_MACRO_EXT_UP; }
    friend bool operator==(const ActionUp& a, const ActionUp& b) { return a.sequence == b.sequence; }

protected:
    QString class_name() const override { return QStringLiteral("ActionUp"); }
};

class ActionTap : public ActionSequence {
public:
    explicit ActionTap(QStringList sequence = {}) : ActionSequence(std::move(sequence)) {}
    QString tag() const override { return QStringLiteral("tap"); }
    uint8_t serialize_prefix(int kc) const override { return kc < 256 ? SS_TAP_CODE : KELO_MACRO_EXT_TAP; }
    friend bool operator==(const ActionTap& a, const ActionTap& b) { return a.sequence == b.sequence; }

protected:
    QString class_name() const override { return QStringLiteral("ActionTap"); }
};

class ActionDelay : public BasicAction {
public:
    explicit ActionDelay(int delay = 0) : delay(delay) {}

    QString tag() const override { return QStringLiteral("delay"); }
    // Throws "ActionDelay can only be used with kelo_protocol>=2" in format version 1, and an error when the delay
    // lies outside 0 .. MAX_MACRO_DELAY_MS.
    QByteArray serialize(const MacroFormat& format) const override;
    nlohmann::ordered_json save() const override;
    void restore(const nlohmann::ordered_json& form) override;
    QString repr() const override;

    friend bool operator==(const ActionDelay& a, const ActionDelay& b) { return a.delay == b.delay; }

    int delay;
};

// One action of a macro, held by value. Two actions are equal when they are of the same kind with equal contents.
using MacroAction = std::variant<ActionText, ActionDown, ActionUp, ActionTap, ActionDelay>;
// A macro: its actions in order.
using Macro = std::vector<MacroAction>;

const BasicAction& as_basic(const MacroAction& action);
BasicAction& as_basic(MacroAction& action);

// An empty action of the kind a layout-file tag names ("down", "up", "tap", "text", "delay"); absent for any other.
std::optional<MacroAction> tag_to_action(const QString& tag);

// The action a layout-file form describes, restored from it; absent when the form is not an array starting with one
// of the five tags. Errors of restore() (unusable contents) pass through.
std::optional<MacroAction> action_from_form(const nlohmann::ordered_json& form);

// The layout-file forms of a macro's actions, as an array.
nlohmann::ordered_json save_macro_actions(const Macro& macro);
// The actions of an array of forms; forms with an unknown tag are skipped. A value that is not an array gives no
// actions.
Macro restore_macro_actions(const nlohmann::ordered_json& forms);

} // namespace kelo
