/*
 * Scans the text byte by byte with a stack of open containers, skipping what strings hold, and
 * throws at the first limit passed. The stack never exceeds max_depth entries, so the check's own
 * memory stays bounded.
 */
#include "core/util/json_bounds.h"

#include "core/util/error.h"

#include <vector>

namespace kelo {

void check_json_bounds(const QByteArray& text, const QString& subject, int max_depth, qsizetype max_members)
{
    struct Level {
        bool object;
        qsizetype members;
    };
    std::vector<Level> levels;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // An escaped character is skipped whole, so the second backslash of a pair does not
            // escape the quote after it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '{':
        case '[':
            if (static_cast<int>(levels.size()) >= max_depth)
                throw Error(QStringLiteral("%1 nests deeper than %2 levels").arg(subject).arg(max_depth));
            // Members start at 1 because commas only separate them: with a limit of 3, the third
            // comma makes 4 and throws. An empty object also counts as 1.
            levels.push_back({c == '{', 1});
            break;
        case '}':
        case ']':
            if (!levels.empty())
                levels.pop_back();
            break;
        case ',':
            if (!levels.empty() && levels.back().object && ++levels.back().members > max_members)
                throw Error(QStringLiteral("%1 has an object of more than %2 members").arg(subject).arg(max_members));
            break;
        default:
            break;
        }
    }
}

} // namespace kelo
