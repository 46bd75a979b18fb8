#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>

namespace kelo {

// Nesting and object sizes a definition text may have. Real definitions
// nest about six levels and hold a few dozen members per object; the bounds
// keep hostile text from exhausting the stack in recursive JSON operations
// (copy, print, compare) or the time of member look-up in ordered objects.
inline constexpr int DEFINITION_MAX_DEPTH = 64;
inline constexpr qsizetype DEFINITION_MAX_OBJECT_MEMBERS = 1024;

// Parses UTF-8 JSON text of a definition (or of any document read the same
// way), keeping member order and exact integers. Throws kelo::Error naming
// the problem when the text is not JSON or exceeds the bounds above.
nlohmann::ordered_json parse_definition_text(const QByteArray& text);

// The definition as a keyboard stores it: LZMA-compressed JSON text in the
// xz or the LZMA-alone container.
nlohmann::ordered_json decode_keyboard_definition(const QByteArray& compressed);

// A definition as found in a file: plain JSON text (a byte-order mark and
// leading white space allowed), or either LZMA container. Throws kelo::Error
// "the file is empty", "the file is UTF-16 text; ..." (or UTF-32), "the file
// is not JSON text (nor an xz or LZMA stream)", or the errors above.
nlohmann::ordered_json read_definition_bytes(const QByteArray& data);

} // namespace kelo
