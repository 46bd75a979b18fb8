#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kelo {

// A condition of a keyboard-specific menu ("showIf"): value names in braces
// compared with numbers or with each other, combined with &&, || and !, and
// grouped with parentheses:
//
//     auto condition = ShowIf::parse("{id_mode} == 1 && {id_level.0} > 2");
//     bool shown = condition->evaluate([](const QString& name) { return value_of(name); });
//
// A name may end in ".N" to take byte N of a value of several bytes (the
// lookup is handed the whole text between the braces). Only this grammar is
// understood; anything else makes parse() fail, so a definition can never
// make the program evaluate more than comparisons.
class ShowIf {
public:
    // What a name stands for; a name no control reads should give 0.
    using Lookup = std::function<int64_t(const QString& name)>;

    // The condition of `text`, or absent with the reason in `error` when it
    // does not parse. Texts longer than MAX_LENGTH characters or nested
    // deeper than MAX_DEPTH are refused.
    static std::optional<ShowIf> parse(const QString& text, QString* error = nullptr);

    bool evaluate(const Lookup& lookup) const;
    // Every name the condition reads, each once, in order of first use.
    const QStringList& names() const { return names_; }
    const QString& text() const { return text_; }

    static constexpr int MAX_LENGTH = 4096;
    static constexpr int MAX_DEPTH = 32;

    struct Node;

private:
    std::shared_ptr<const Node> root_;
    QStringList names_;
    QString text_;
};

} // namespace kelo
