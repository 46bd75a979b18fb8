/*
 * Evaluates the typed text on every change and keeps the text, the keycode string and the label in
 * step; an empty keycode string is what disables OK.
 */
#include "core/keycodes/any_keycode_input.h"

#include "core/keycodes/expression_evaluator.h"
#include "core/keycodes/keycode.h"

#include <QCoreApplication>

namespace kelo {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("AnyKeycodeDialog", text);
}

} // namespace

AnyKeycodeInput::AnyKeycodeInput(const QString& initial)
{
    on_change(initial);
}

void AnyKeycodeInput::on_change(const QString& text)
{
    text_ = text;
    // Cleared before evaluating, so a throw below cannot leave the previous text's result behind.
    value_.clear();
    if (text.isEmpty()) {
        label_text_ = tr("Enter an expression");
        return;
    }
    try {
        // Without the second argument a failed evaluation would come back as 0, itself a keycode
        // number.
        const int code = Keycode::deserialize(text, true);
        value_ = Keycode::serialize(code);
        // Only the digits are upper-cased: 26 shows as 0x1A.
        label_text_ = tr("Computed value: 0x{:X}").replace(QStringLiteral("{:X}"), QString::number(code, 16).toUpper());
    } catch (const ExpressionError& e) {
        // A fraction is a result, just not a keycode; everything else says what went wrong.
        if (e.kind() == ExpressionError::Kind::NotInteger)
            label_text_ = tr("Invalid input");
        else
            label_text_ = tr("Invalid input: {}").replace(QStringLiteral("{}"), e.message());
    } catch (const Error& e) {
        label_text_ = tr("Invalid input: {}").replace(QStringLiteral("{}"), e.message());
    }
}

} // namespace kelo
