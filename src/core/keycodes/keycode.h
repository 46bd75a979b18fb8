#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kelo {

class Keycode;
using KeycodePtr = std::shared_ptr<const Keycode>;

// The keycode that asks for the unlock procedure before it is written to a keyboard.
inline const QString RESET_KEYCODE = QStringLiteral("RESET");

// One entry of the keycode registry, and the process-wide lookups and conversions between keycode strings and the
// 16-bit numbers of the protocol generation in force. The static functions are a thin adapter over the registry in
// force, for the window's widgets that draw the keyboard being worked on; code that works on a given keyboard uses
// that keyboard's registry (KeycodeRegistry::serialize and its neighbours) instead.
//
// A keycode string is a registry name ("KC_A", "MO(1)"), a masked keycode with its inner basic keycode
// ("LSFT(KC_A)"), or "0x" and lower-case hexadecimal for a number no entry names.
class Keycode {
public:
    // Constructs an entry and registers it under its name (replacing an earlier entry of that name), its recorder
    // aliases and, for a masked entry, its outer name. Throws kelo::Error when a recorder alias is already taken.
    static KeycodePtr create(const QString& qmk_id, const QString& label,
                             const std::optional<QString>& tooltip = std::nullopt, bool masked = false,
                             const std::optional<QString>& printable = std::nullopt,
                             const QStringList& recorder_alias = {}, const QStringList& alias = {});

    const QString& qmk_id() const { return qmk_id_; }
    const QString& label() const { return label_; }
    const std::optional<QString>& tooltip() const { return tooltip_; }
    bool masked() const { return masked_; }
    const std::optional<QString>& printable() const { return printable_; }
    // The name itself first, then the further names the expression evaluator accepts for it.
    const QStringList& alias() const { return alias_; }
    const QStringList& recorder_alias() const { return recorder_alias_; }
    // The name without "(kc)": the key under which find() knows the entry.
    const QString& map_key() const { return map_key_; }

    // The entry of the current registry for the name without "(kc)"; "kc" means KC_NO.
    static KeycodePtr find(const QString& qmk_id);
    static KeycodePtr find_outer_keycode(const QString& qmk_id);
    static KeycodePtr find_inner_keycode(const QString& qmk_id);
    static KeycodePtr find_by_recorder_alias(const QString& alias);
    // Any entry ever registered under exactly this name ("(kc)" included).
    static KeycodePtr find_by_qmk_id(const QString& qmk_id);

    static bool is_mask(const QString& qmk_id);
    // Only basic keycodes (0 to 254) may go inside a masked keycode.
    static bool is_basic(const QString& qmk_id);
    // Label of the outer entry, or the string itself when nothing names it.
    static QString label(const QString& qmk_id);
    // "<outer qmk_id>: <tooltip>", the outer name alone when it has no tooltip, absent when nothing names it.
    static std::optional<QString> tooltip(const QString& qmk_id);

    static QString serialize(int code);
    // A registry name resolves through the generation table; anything else is evaluated as an expression. A failed
    // evaluation gives 0 (KC_NO), or is thrown when `reraise` is set. Numbers outside 0..0xFFFF count as failures.
    static int deserialize(const QString& val, bool reraise = false);
    static int deserialize(int val) { return val; }
    static QString normalize(const QString& code);
    // The number of a name in the generation table in force; throws "unable to resolve qmk_id=<name>".
    static int resolve(const QString& qmk_constant);

    // kelo_protocol of the open keyboard (0 before any); 6 selects the generation-6 numbering.
    static int protocol();

    // The label drawn in the web build, where fonts may lack the non-ASCII glyphs.
    static QString web_label(const QString& qmk_id, const QString& label);

private:
    friend struct KeycodeRegistry;
    Keycode() = default;

    QString qmk_id_;
    QString label_;
    std::optional<QString> tooltip_;
    bool masked_ = false;
    std::optional<QString> printable_;
    QStringList alias_;
    QStringList recorder_alias_;
    QString map_key_;
};

} // namespace kelo
