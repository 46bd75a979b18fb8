#pragma once

#include "core/keycodes/expression_evaluator.h"

#include <QHash>

#include <memory>

namespace kelo {

struct KeycodeRegistry;

// The names an expression may use, each mapped to the table constant it stands for. Resolved when used, so the
// generation in force decides the number.
struct ExpressionNames {
    QHash<QString, QString> constants;
};

// Turns a keycode expression in QMK's notation (LT(1, KC_A), MT(MOD_LCTL | MOD_LSFT, KC_ESC), 0x4104) into its
// number in the generation in force. Knows the names of the basic, shifted, ISO, lighting, media and user keycodes
// with their aliases, the MOD_ constants, and the modifier, layer, mod-tap, one-shot and tap dance functions.
//
// TO(layer) follows the generation: in generation 5 it sets the "on press" bit (QK_TO | 0x10 | layer), in
// generation 6 it is QK_TO + layer, as the generation-6 firmware numbers it; adding 0x10 there would name a different
// layer.
//
// A layer (or tap dance number) that the generation's keycode field cannot hold is refused with an OutOfRange
// error rather than masked into another one: TO takes layers 0-15 in generation 5 and 0-31 in generation 6; MO, DF,
// TG, OSL and TT take 0-255 and 0-31; LT and LM take 0-15 in both; TD takes 0-255.
class AnyKeycode : public ExpressionScope {
public:
    // Under the registry in force.
    AnyKeycode();
    // Under `registry`, which must outlive the evaluator.
    explicit AnyKeycode(const KeycodeRegistry& registry);

    // The evaluator's result, which may be a fraction; errors are thrown.
    ExpressionValue decode(const QString& s) const;

    // The names of the registry as it stands.
    static std::shared_ptr<const ExpressionNames> prepare_names(const KeycodeRegistry& registry);

    std::optional<qint64> name_value(const QString& name) const override;
    std::optional<int> function_arity(const QString& name) const override;
    qint64 call(const QString& name, std::span<const qint64> args) const override;

private:
    const KeycodeRegistry* registry_;
    std::shared_ptr<const ExpressionNames> names_;
};

} // namespace kelo
