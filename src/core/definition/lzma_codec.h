#pragma once

#include <QByteArray>

namespace kelo {

// The two LZMA containers a keyboard may store its definition in.
enum class LzmaContainer {
    Xz,    // .xz: magic bytes, block headers and a check
    Alone, // legacy .lzma: properties, dictionary size, uncompressed size
};

// Largest output a decompression may produce. Real definitions are tens of
// kilobytes; the cap keeps a hostile or broken device from filling memory.
inline constexpr qsizetype LZMA_MAX_OUTPUT = 16 * 1024 * 1024;

// Memory the decoder may use; enough for streams made with the strongest
// standard preset (64 MiB dictionary).
inline constexpr quint64 LZMA_DECODER_MEMLIMIT = 80ull * 1024 * 1024;

// Xz when the data starts with the xz magic bytes, else Alone (that
// container has no magic of its own).
LzmaContainer lzma_container_of(const QByteArray& data);

// Decompresses either container, told apart by its header. Throws
// kelo::Error when the data is corrupt, ends early, needs more memory than
// allowed or would grow beyond `max_output` bytes.
QByteArray lzma_decompress(const QByteArray& data, qsizetype max_output = LZMA_MAX_OUTPUT);

// Compresses into the given container (preset 0-9).
QByteArray lzma_compress(const QByteArray& data, LzmaContainer container, int preset = 6);

} // namespace kelo
