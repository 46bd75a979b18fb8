#pragma once

#include "core/util/error.h"

#include <QString>

#include <optional>
#include <span>

namespace kelo {

// Why an expression did not give a keycode; the dialog treats a value that is not a whole number apart.
class ExpressionError : public Error {
public:
    enum class Kind { Syntax, UndefinedName, UndefinedFunction, ArgumentCount, Arithmetic, NotInteger, OutOfRange };

    ExpressionError(Kind kind, const QString& message) : Error(message), kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* type_name() const override { return "ExpressionError"; }

private:
    Kind kind_;
};

// An exact result: a whole number, or a fraction in lowest terms (den > 1) when a division does not come out even.
struct ExpressionValue {
    qint64 num = 0;
    qint64 den = 1;

    bool is_integer() const { return den == 1; }
    friend bool operator==(const ExpressionValue&, const ExpressionValue&) = default;
};

// The names and functions an expression may use.
class ExpressionScope {
public:
    virtual ~ExpressionScope() = default;
    // Value of a name, absent when the name is not defined. May throw (a constant the generation lacks).
    virtual std::optional<qint64> name_value(const QString& name) const = 0;
    // Number of arguments of a function, absent when there is no such function.
    virtual std::optional<int> function_arity(const QString& name) const = 0;
    // Calls a function known to function_arity with that many arguments.
    virtual qint64 call(const QString& name, std::span<const qint64> args) const = 0;
};

// Evaluates an expression of decimal and 0x-hexadecimal integers, names, function calls with comma-separated
// arguments, parentheses, unary - + ~ and the binary operators * / % + - << >> & ^ | with C's precedence. Arithmetic
// is exact on 64-bit integers: overflow, division by zero and bit operations on fractions are errors. `%` takes the
// sign of the divisor. Throws ExpressionError (or whatever the scope throws).
ExpressionValue evaluate_expression(const QString& text, const ExpressionScope& scope);

} // namespace kelo
