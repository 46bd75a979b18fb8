/*
 * Turns the text of a showIf condition into a tree of nodes and computes that tree's value for the
 * numbers a caller supplies. Parsing runs one recursive-descent pass over the text, in which each
 * precedence level calls the next tighter one, and a failure at any depth is thrown as a
 * ParseFailure that becomes an absent result at the entry point. Names are collected during the
 * same pass, so they are complete only once the whole text has been read. Evaluation walks the
 * finished tree without changing it and asks the lookup for each name it reaches.
 */
#include "core/definition/show_if.h"

#include <vector>

namespace kelo {

struct ShowIf::Node {
    // Number uses only number, Name only name, and Not only left; the remaining kinds need both
    // children set.
    enum class Kind { Number, Name, Not, And, Or, Eq, Ne, Lt, Le, Gt, Ge };
    Kind kind = Kind::Number;
    int64_t number = 0;
    QString name;
    std::shared_ptr<const Node> left;
    std::shared_ptr<const Node> right;
};

namespace {

using Node = ShowIf::Node;
using NodePtr = std::shared_ptr<const Node>;

struct ParseFailure {
    QString reason;
};

// A recursive-descent reader of the grammar, lowest precedence first:
//   or      := and ("||" and)*
//   and     := unary ("&&" unary)*
//   unary   := "!" unary | compare
//   compare := primary (("==" | "!=" | "<" | "<=" | ">" | ">=") primary)?
//   primary := number | "{" name "}" | "(" or ")"
class Reader {
public:
    Reader(const QString& text, QStringList& names) : text_(text), names_(names) {}

    // Text left over after a complete condition is refused: "1 2" fails with unexpected "2" at 3,
    // positions being counted from 1.
    NodePtr read()
    {
        NodePtr node = read_or(0);
        skip_spaces();
        if (pos_ < text_.size())
            fail(QStringLiteral("unexpected \"%1\" at %2").arg(text_.mid(pos_, 8)).arg(pos_ + 1));
        return node;
    }

private:
    [[noreturn]] void fail(const QString& reason) { throw ParseFailure{reason}; }

    void skip_spaces()
    {
        while (pos_ < text_.size() && text_[pos_].isSpace())
            ++pos_;
    }

    // Leading spaces are consumed even when the token does not match, which is harmless because
    // they carry no meaning between tokens. Spaces inside a token do not match, so "& &" is not
    // "&&".
    bool take(const char* token)
    {
        skip_spaces();
        const QString expected = QString::fromLatin1(token);
        if (text_.mid(pos_, expected.size()) != expected)
            return false;
        pos_ += expected.size();
        return true;
    }

    static NodePtr binary(Node::Kind kind, NodePtr left, NodePtr right)
    {
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    // Called before recursing further, so nested "(" and "!" cannot exhaust the stack. Depth
    // starts at 0, so MAX_DEPTH itself still passes.
    void enter(int depth)
    {
        if (depth > ShowIf::MAX_DEPTH)
            fail(QStringLiteral("nested deeper than %1 levels").arg(ShowIf::MAX_DEPTH));
    }

    // Chains group to the left, so 1||2||3 becomes (1||2)||3, and they do not add to the depth.
    NodePtr read_or(int depth)
    {
        enter(depth);
        NodePtr node = read_and(depth);
        while (take("||"))
            node = binary(Node::Kind::Or, node, read_and(depth));
        return node;
    }

    NodePtr read_and(int depth)
    {
        NodePtr node = read_unary(depth);
        while (take("&&"))
            node = binary(Node::Kind::And, node, read_unary(depth));
        return node;
    }

    // The operand of "!" is a whole comparison, unlike in C: !{a} == 1 means !({a} == 1).
    NodePtr read_unary(int depth)
    {
        enter(depth);
        skip_spaces();
        // "!" but not the start of "!=".
        if (pos_ < text_.size() && text_[pos_] == QLatin1Char('!') &&
            (pos_ + 1 >= text_.size() || text_[pos_ + 1] != QLatin1Char('='))) {
            ++pos_;
            return binary(Node::Kind::Not, read_unary(depth + 1), nullptr);
        }
        return read_compare(depth);
    }

    // At most one comparison is taken, so in "1 < 2 < 3" the second "<" stays unread and read()
    // refuses it; (1 < 2) < 3 is accepted.
    NodePtr read_compare(int depth)
    {
        NodePtr left = read_primary(depth);
        // Two-character operators first, so "<=" is not read as "<".
        static const std::pair<const char*, Node::Kind> operators[] = {
            {"==", Node::Kind::Eq}, {"!=", Node::Kind::Ne}, {"<=", Node::Kind::Le},
            {">=", Node::Kind::Ge}, {"<", Node::Kind::Lt},  {">", Node::Kind::Gt},
        };
        for (const auto& [token, kind] : operators) {
            if (take(token))
                return binary(kind, left, read_primary(depth));
        }
        return left;
    }

    NodePtr read_primary(int depth)
    {
        skip_spaces();
        if (pos_ >= text_.size())
            fail(QStringLiteral("the condition ends where a value was expected"));
        const QChar c = text_[pos_];
        if (c == QLatin1Char('(')) {
            ++pos_;
            NodePtr inner = read_or(depth + 1);
            if (!take(")"))
                fail(QStringLiteral("a \"(\" is not closed"));
            return inner;
        }
        if (c == QLatin1Char('{')) {
            const int close = text_.indexOf(QLatin1Char('}'), pos_ + 1);
            if (close < 0)
                fail(QStringLiteral("a \"{\" is not closed"));
            const QString name = text_.mid(pos_ + 1, close - pos_ - 1).trimmed();
            // The search stops at the first "}", so a "{" inside the name means an earlier brace
            // was left open, as in "{a {b}".
            if (name.isEmpty() || name.contains(QLatin1Char('{')))
                fail(QStringLiteral("an empty or broken name at %1").arg(pos_ + 1));
            pos_ = close + 1;
            if (!names_.contains(name))
                names_ << name;
            auto node = std::make_shared<Node>();
            node->kind = Node::Kind::Name;
            node->name = name;
            return node;
        }
        bool negative = false;
        if (c == QLatin1Char('-')) {
            negative = true;
            ++pos_;
        }
        const int start = pos_;
        // Twelve digits fit int64_t with room to spare; a thirteenth is reported below instead of
        // being read as a new token.
        while (pos_ < text_.size() && text_[pos_].isDigit() && pos_ - start < 12)
            ++pos_;
        if (pos_ == start)
            fail(QStringLiteral("unexpected \"%1\" at %2").arg(text_.mid(start, 8)).arg(start + 1));
        if (pos_ < text_.size() && text_[pos_].isDigit())
            fail(QStringLiteral("a number too long at %1").arg(start + 1));
        // The kind stays at its default, Number.
        auto node = std::make_shared<Node>();
        node->number = text_.mid(start, pos_ - start).toLongLong() * (negative ? -1 : 1);
        return node;
    }

    const QString& text_;
    QStringList& names_;
    int pos_ = 0;
};

// Operators yield 1 or 0, so their results can be compared like numbers. && and || skip the right
// side once the left decides, and then its names are not looked up.
int64_t value_of(const Node& node, const ShowIf::Lookup& lookup)
{
    switch (node.kind) {
    case Node::Kind::Number:
        return node.number;
    case Node::Kind::Name:
        return lookup(node.name);
    case Node::Kind::Not:
        return value_of(*node.left, lookup) == 0 ? 1 : 0;
    case Node::Kind::And:
        return value_of(*node.left, lookup) != 0 && value_of(*node.right, lookup) != 0;
    case Node::Kind::Or:
        return value_of(*node.left, lookup) != 0 || value_of(*node.right, lookup) != 0;
    case Node::Kind::Eq:
        return value_of(*node.left, lookup) == value_of(*node.right, lookup);
    case Node::Kind::Ne:
        return value_of(*node.left, lookup) != value_of(*node.right, lookup);
    case Node::Kind::Lt:
        return value_of(*node.left, lookup) < value_of(*node.right, lookup);
    case Node::Kind::Le:
        return value_of(*node.left, lookup) <= value_of(*node.right, lookup);
    case Node::Kind::Gt:
        return value_of(*node.left, lookup) > value_of(*node.right, lookup);
    case Node::Kind::Ge:
        return value_of(*node.left, lookup) >= value_of(*node.right, lookup);
    }
    return 0;
}

} // namespace

// On failure the half-built condition is dropped along with the names gathered so far; on success
// the error string is left untouched.
std::optional<ShowIf> ShowIf::parse(const QString& text, QString* error)
{
    try {
        if (text.size() > MAX_LENGTH)
            throw ParseFailure{QStringLiteral("longer than %1 characters").arg(MAX_LENGTH)};
        ShowIf condition;
        Reader reader(text, condition.names_);
        condition.root_ = reader.read();
        condition.text_ = text;
        return condition;
    } catch (const ParseFailure& failure) {
        if (error)
            *error = failure.reason;
        return std::nullopt;
    }
}

// A default-constructed condition has no tree and counts as false.
bool ShowIf::evaluate(const Lookup& lookup) const
{
    return root_ && value_of(*root_, lookup) != 0;
}

} // namespace kelo
