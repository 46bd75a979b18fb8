#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>

namespace kelo {

// Parses UTF-8 JSON text of a definition with the bounded JSON reader,
// keeping member order and exact integers. Throws kelo::Error naming the
// problem when the text is not JSON or exceeds the reader's bounds.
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
