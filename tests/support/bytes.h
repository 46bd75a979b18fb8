#pragma once

#include <QByteArray>

#include <initializer_list>

namespace kelo::test {

// A byte string from byte values.
QByteArray bytes(std::initializer_list<int> values);

// `data` zero-filled to `length` bytes.
QByteArray padded(const QByteArray& data, int length);

// `data` decompressed by the xz tool (format "auto", "xz" or "lzma"): an
// independent reader to check LZMA data against. On failure the result
// starts with "xz failed".
QByteArray xz_decompress(const QByteArray& data, const char* format = "auto");

} // namespace kelo::test
