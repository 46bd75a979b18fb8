/*
 * Evaluates an arithmetic expression in a single pass by recursive descent, computing values while
 * it reads and building no tree. Control runs from the loosest operator down to the operands, one
 * method per precedence level, and results come back up the same way. Values are exact fractions,
 * so division loses nothing, but bit operators, shifts, modulo and function arguments insist on
 * whole numbers. Names and functions are left to the scope passed in. Every failure is thrown as
 * an ExpressionError and ends the evaluation.
 */
#include "core/keycodes/expression_evaluator.h"

#include <limits>
#include <numeric>
#include <vector>

namespace kelo {

namespace {

using Kind = ExpressionError::Kind;

// Deep enough for any keycode expression; shallow enough that hostile input cannot exhaust the stack.
constexpr int MAX_NESTING = 200;

[[noreturn]] void fail(Kind kind, const QString& message)
{
    throw ExpressionError(kind, message);
}

[[noreturn]] void overflow()
{
    fail(Kind::Arithmetic, QStringLiteral("integer overflow"));
}

// Signed overflow is undefined in C++, so this and the two helpers below use the checked builtins
// and throw instead of wrapping.
qint64 add(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        overflow();
    return r;
}

qint64 sub(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_sub_overflow(a, b, &r))
        overflow();
    return r;
}

qint64 mul(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_mul_overflow(a, b, &r))
        overflow();
    return r;
}

// Negates in unsigned arithmetic because the smallest qint64 has no positive counterpart; its
// magnitude, 2^63, does fit in quint64.
quint64 magnitude(qint64 v)
{
    return v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
}

// num/den in lowest terms with a positive denominator.
ExpressionValue fraction(qint64 num, qint64 den)
{
    if (den == 0)
        fail(Kind::Arithmetic, QStringLiteral("division by zero"));
    // The sign moves to the numerator: 3/-6 becomes -3/6 and, after the reduction below, -1/2. sub
    // throws if either part is the smallest qint64.
    if (den < 0) {
        num = sub(0, num);
        den = sub(0, den);
    }
    // The denominator is positive here, so the divisor is at least 1 even for a zero numerator:
    // 0/5 has divisor 5 and becomes 0/1. Likewise 6/3 becomes 2/1, the same form integer() gives.
    const quint64 g = std::gcd(magnitude(num), static_cast<quint64>(den));
    if (g > 1) {
        num /= static_cast<qint64>(g);
        den /= static_cast<qint64>(g);
    }
    return {num, den};
}

ExpressionValue integer(qint64 v)
{
    return {v, 1};
}

// Good for one parse of one text. The position only moves forward, and each parse method leaves it
// behind what it consumed, so the caller can go on with the next operator.
class Parser {
public:
    Parser(const QString& text, const ExpressionScope& scope) : text_(text), scope_(scope) {}

    ExpressionValue parse()
    {
        skip_space();
        if (at_end())
            syntax(QStringLiteral("empty expression"));
        const ExpressionValue v = parse_or();
        skip_space();
        // Without this check "1 2" would evaluate to 1; it fails at position 3 instead.
        if (!at_end())
            unexpected();
        return v;
    }

private:
    // Counts nesting on the way down so deep input fails cleanly.
    class Nesting {
    public:
        explicit Nesting(Parser& p) : p_(p)
        {
            // Level 200 passes and 201 fails. When this throws, the destructor does not run and
            // the count stays raised, which no longer matters because the parse is over.
            if (++p_.depth_ > MAX_NESTING)
                p_.syntax(QStringLiteral("expression nested too deeply"));
        }
        ~Nesting() { --p_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& p_;
    };

    bool at_end() const { return pos_ >= text_.size(); }
    // Gives a null character at the end of the text. It matches no operator, digit or letter, so
    // scanning loops stop there without a bounds check of their own.
    QChar current() const { return at_end() ? QChar() : text_.at(pos_); }
    QChar next() const { return pos_ + 1 < text_.size() ? text_.at(pos_ + 1) : QChar(); }

    void skip_space()
    {
        while (!at_end() && (current() == QLatin1Char(' ') || current() == QLatin1Char('\t') ||
                             current() == QLatin1Char('\n') || current() == QLatin1Char('\r')))
            ++pos_;
    }

    // Positions are counted from 0 inside and from 1 in messages. A negative `at` means the
    // current position.
    [[noreturn]] void syntax(const QString& what, int at = -1) const
    {
        fail(Kind::Syntax, QStringLiteral("syntax error at position %1: %2").arg((at < 0 ? pos_ : at) + 1).arg(what));
    }

    [[noreturn]] void unexpected() const
    {
        if (at_end())
            syntax(QStringLiteral("unexpected end of expression"));
        syntax(QStringLiteral("unexpected '%1'").arg(current()));
    }

    // Consumes a one-character operator that is not the start of a two-character one.
    bool take(char op)
    {
        // Spaces are skipped even when the operator does not match, so a failed attempt costs
        // nothing and the caller can try the next operator.
        skip_space();
        if (current() != QLatin1Char(op))
            return false;
        ++pos_;
        return true;
    }

    // The two characters must be adjacent: "1 < < 2" is not a shift and ends as an unexpected '<'.
    bool take2(char a, char b)
    {
        skip_space();
        if (current() != QLatin1Char(a) || next() != QLatin1Char(b))
            return false;
        pos_ += 2;
        return true;
    }

    // Tests the reduced value, not how it was written: 4/2 | 1 gives 3, while 1/2 | 1 is refused.
    static qint64 whole(const ExpressionValue& v, const char* op)
    {
        if (!v.is_integer())
            fail(Kind::Arithmetic, QStringLiteral("operator '%1' needs whole numbers").arg(QLatin1String(op)));
        return v.num;
    }

    // The loosest level. Each level reads its operands from the next tighter one and loops over
    // its own operators, which makes them group from the left: 1 | 6 & 3 is 1 | 2, so 3.
    ExpressionValue parse_or()
    {
        ExpressionValue v = parse_xor();
        while (take('|')) {
            const ExpressionValue r = parse_xor();
            v = integer(whole(v, "|") | whole(r, "|"));
        }
        return v;
    }

    ExpressionValue parse_xor()
    {
        ExpressionValue v = parse_and();
        while (take('^')) {
            const ExpressionValue r = parse_and();
            v = integer(whole(v, "^") ^ whole(r, "^"));
        }
        return v;
    }

    ExpressionValue parse_and()
    {
        ExpressionValue v = parse_shift();
        while (take('&')) {
            const ExpressionValue r = parse_shift();
            v = integer(whole(v, "&") & whole(r, "&"));
        }
        return v;
    }

    static qint64 shift_left(qint64 a, qint64 n)
    {
        if (n < 0)
            fail(Kind::Arithmetic, QStringLiteral("negative shift count"));
        if (a == 0)
            return 0;
        // The count is tested first, since shifting by 64 or more is undefined. The limits are
        // shifted right instead of shifting `a` left, so the test itself cannot overflow: for 3 <<
        // 62 the limit is 1, and 3 exceeds it.
        if (n >= 63 || a > (std::numeric_limits<qint64>::max() >> n) || a < (std::numeric_limits<qint64>::min() >> n))
            overflow();
        return static_cast<qint64>(static_cast<quint64>(a) << n);
    }

    static qint64 shift_right(qint64 a, qint64 n)
    {
        if (n < 0)
            fail(Kind::Arithmetic, QStringLiteral("negative shift count"));
        // From 63 on only the sign is left, and a count of 64 or more must not reach the shift
        // operator.
        if (n >= 63)
            return a < 0 ? -1 : 0;
        return a >> n;
    }

    // Sums bind tighter than shifts, as in C: 1 << 2 + 1 is 8.
    ExpressionValue parse_shift()
    {
        ExpressionValue v = parse_additive();
        for (;;) {
            if (take2('<', '<')) {
                const ExpressionValue r = parse_additive();
                v = integer(shift_left(whole(v, "<<"), whole(r, "<<")));
            } else if (take2('>', '>')) {
                const ExpressionValue r = parse_additive();
                v = integer(shift_right(whole(v, ">>"), whole(r, ">>")));
            } else {
                return v;
            }
        }
    }

    static ExpressionValue plus(const ExpressionValue& a, const ExpressionValue& b)
    {
        if (a.den == 1 && b.den == 1)
            return integer(add(a.num, b.num));
        // Cross-multiplies and reduces: 1/2 + 1/3 is (3 + 2)/6, so 5/6. The products are checked
        // before the reduction, so large parts can overflow even if the reduced result would fit.
        return fraction(add(mul(a.num, b.den), mul(b.num, a.den)), mul(a.den, b.den));
    }

    static ExpressionValue negate(const ExpressionValue& a) { return {sub(0, a.num), a.den}; }

    ExpressionValue parse_additive()
    {
        ExpressionValue v = parse_multiplicative();
        for (;;) {
            if (take('+'))
                v = plus(v, parse_multiplicative());
            else if (take('-'))
                v = plus(v, negate(parse_multiplicative()));
            else
                return v;
        }
    }

    // The result takes the sign of the divisor, unlike C++'s own %: -7 % 3 is 2, from -1 + 3, and
    // 7 % -3 is -2.
    static qint64 modulo(qint64 a, qint64 b)
    {
        if (b == 0)
            fail(Kind::Arithmetic, QStringLiteral("division by zero"));
        if (b == -1)
            return 0; // also where a / b itself would overflow
        qint64 r = a % b;
        if (r != 0 && ((r < 0) != (b < 0)))
            r += b;
        return r;
    }

    // Works from left to right on exact values, so 7 / 2 * 2 is 7 and not 6.
    ExpressionValue parse_multiplicative()
    {
        ExpressionValue v = parse_unary();
        for (;;) {
            if (take('*')) {
                const ExpressionValue r = parse_unary();
                v = fraction(mul(v.num, r.num), mul(v.den, r.den));
            } else if (take('/')) {
                const ExpressionValue r = parse_unary();
                // Multiplies by the reciprocal. A zero divisor makes the new denominator 0, which
                // fraction() reports as division by zero.
                v = fraction(mul(v.num, r.den), mul(v.den, r.num));
            } else if (take('%')) {
                const ExpressionValue r = parse_unary();
                v = integer(modulo(whole(v, "%"), whole(r, "%")));
            } else {
                return v;
            }
        }
    }

    ExpressionValue parse_unary()
    {
        // Every operand passes through here, so counting at this point bounds chains of signs as
        // well as nested calls and parentheses.
        const Nesting nesting(*this);
        if (take('-'))
            return negate(parse_unary());
        if (take('+'))
            return parse_unary();
        if (take('~'))
            return integer(~whole(parse_unary(), "~"));
        return parse_primary();
    }

    static bool is_name_start(QChar c)
    {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               c == QLatin1Char('_');
    }

    static bool is_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

    static bool is_name_char(QChar c) { return is_name_start(c) || is_digit(c); }

    // Gives -1 for anything that is not a hex digit, the null character at the end included;
    // parse_number stops on it.
    static int hex_digit(QChar c)
    {
        if (is_digit(c))
            return c.unicode() - '0';
        if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            return c.unicode() - 'a' + 10;
        if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            return c.unicode() - 'A' + 10;
        return -1;
    }

    ExpressionValue parse_number()
    {
        const int start = pos_;
        int base = 10;
        if (current() == QLatin1Char('0') && (next() == QLatin1Char('x') || next() == QLatin1Char('X'))) {
            base = 16;
            pos_ += 2;
            if (hex_digit(current()) < 0)
                syntax(QStringLiteral("hexadecimal number without digits"), start);
        } else if (current() == QLatin1Char('0') && is_digit(next())) {
            // A C reader would take 010 for octal; refuse rather than guess.
            syntax(QStringLiteral("decimal number with a leading zero"), start);
        }
        qint64 value = 0;
        for (;;) {
            const int d = base == 16 ? hex_digit(current()) : (is_digit(current()) ? current().unicode() - '0' : -1);
            if (d < 0)
                break;
            // The sign is not part of the number, so the digits alone must fit:
            // 9223372036854775808 fails even with a minus in front.
            if (__builtin_mul_overflow(value, base, &value) || __builtin_add_overflow(value, d, &value))
                fail(Kind::Arithmetic, QStringLiteral("number at position %1 is too large").arg(start + 1));
            ++pos_;
        }
        if (is_name_char(current()))
            unexpected();
        return integer(value);
    }

    // Entered with the position on the opening parenthesis. The arity is asked for first, so an
    // unknown function is reported before any mistake in its arguments.
    ExpressionValue parse_call(const QString& name)
    {
        const std::optional<int> arity = scope_.function_arity(name);
        if (!arity)
            fail(Kind::UndefinedFunction, QStringLiteral("undefined function '%1'").arg(name));
        ++pos_; // the opening parenthesis
        std::vector<qint64> args;
        if (!take(')')) {
            for (;;) {
                // An argument is a full expression. The comma is no operator, so parse_or stops at
                // it; after a trailing comma it finds ')' and fails.
                const ExpressionValue a = parse_or();
                if (!a.is_integer())
                    fail(Kind::Arithmetic,
                         QStringLiteral("argument %1 of %2 is not a whole number").arg(args.size() + 1).arg(name));
                args.push_back(a.num);
                if (take(')'))
                    break;
                if (!take(','))
                    at_end() ? unexpected() : syntax(QStringLiteral("expected ',' or ')'"));
            }
        }
        // The scope may index its arguments relying on this check. An empty pair of parentheses
        // counts as 0 arguments.
        if (static_cast<int>(args.size()) != *arity)
            fail(Kind::ArgumentCount,
                 QStringLiteral("%1 takes %2 argument%3, %4 given")
                     .arg(name, QString::number(*arity), *arity == 1 ? QString() : QStringLiteral("s"),
                          QString::number(args.size())));
        return integer(scope_.call(name, args));
    }

    ExpressionValue parse_primary()
    {
        skip_space();
        const QChar c = current();
        if (is_digit(c))
            return parse_number();
        if (is_name_start(c)) {
            const int start = pos_;
            while (is_name_char(current()))
                ++pos_;
            // A letter outside ASCII right after a name is a typing error, not the end of the name.
            if (current().isLetterOrNumber())
                unexpected();
            const QString name = text_.mid(start, pos_ - start);
            skip_space();
            // Spaces may stand before the parenthesis. A name followed by one is looked up only as
            // a function, never as a constant.
            if (current() == QLatin1Char('('))
                return parse_call(name);
            const std::optional<qint64> v = scope_.name_value(name);
            if (!v)
                fail(Kind::UndefinedName, QStringLiteral("undefined name '%1'").arg(name));
            return integer(*v);
        }
        if (c == QLatin1Char('(')) {
            // Each pair of parentheses counts twice, here and in parse_unary, so 99 nested pairs
            // around a number pass and 100 fail.
            const Nesting nesting(*this);
            ++pos_;
            const ExpressionValue v = parse_or();
            if (!take(')'))
                at_end() ? unexpected() : syntax(QStringLiteral("expected ')'"));
            return v;
        }
        // An operand is missing: "1 +" reports the end of the expression, "1 + )" the stray
        // parenthesis.
        unexpected();
    }

    // Text and scope are held by reference and must outlive the parser.
    const QString& text_;
    const ExpressionScope& scope_;
    int pos_ = 0;
    int depth_ = 0;
};

} // namespace

ExpressionValue evaluate_expression(const QString& text, const ExpressionScope& scope)
{
    return Parser(text, scope).parse();
}

} // namespace kelo
