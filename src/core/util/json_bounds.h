#pragma once

#include <QByteArray>
#include <QString>

namespace kelo {

// Checks in one pass over JSON text, before a parser builds anything, that
// it nests at most `max_depth` levels and that no object has more than
// `max_members` members: hostile text must not exhaust the stack in
// recursive JSON operations (copy, print, compare) or the time of member
// look-up in ordered objects. Malformed text is left to the parser.
// `subject` names the document in the messages: "<subject> nests deeper
// than <max_depth> levels", "<subject> has an object of more than
// <max_members> members".
void check_json_bounds(const QByteArray& text, const QString& subject, int max_depth, qsizetype max_members);

} // namespace kelo
