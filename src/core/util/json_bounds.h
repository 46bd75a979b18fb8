#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>

namespace kelo {

// What JSON read from outside the program may hold. Real documents nest
// about six levels; a VIA collection of all keyboards is some megabytes.
// Past the depth, the recursive JSON operations (copy, print, compare)
// would exhaust the stack; past the size, memory.
inline constexpr int JSON_MAX_DEPTH = 64;
inline constexpr qint64 JSON_MAX_BYTES = qint64(64) << 20;

struct JsonBounds {
    qint64 max_bytes = JSON_MAX_BYTES;
    int max_depth = JSON_MAX_DEPTH;
    // Members of any one object; negative for no limit. Only a document
    // whose shape fixes it small (the macro text form) sets one.
    qsizetype max_members = -1;
};

// The one reader of JSON text that comes from outside (files, keyboards,
// downloads). It checks the bounds while it reads, before anything deep or
// large is built, and takes time linear in the size of the text: members
// go into ordered objects without the linear search for an equal name that
// the library's own ordered parse makes for every member. Member order and
// exact integers are kept; of a name given twice the last value counts, in
// the place of the first. `subject` names the document in the messages,
// which are thrown as kelo::Error: "<subject> is not valid JSON: <detail>",
// "<subject> nests deeper than <n> levels", "<subject> has an object of
// more than <n> members", "<subject> is larger than <n> bytes".
nlohmann::ordered_json parse_bounded_json(const QByteArray& text, const QString& subject,
                                          const JsonBounds& bounds = {});

} // namespace kelo
