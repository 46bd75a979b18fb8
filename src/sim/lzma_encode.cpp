/*
 * Compresses a whole byte array in memory with liblzma, as xz or as LZMA-alone at the same preset.
 * The entry function sets up an encoder on a fresh stream; a helper then drives that stream to its
 * end and frees it. A failed set-up or a failed run throws an Error.
 */
#include "sim/lzma_encode.h"

#include "core/util/error.h"

#include <lzma.h>

namespace kelo::sim {

namespace {

constexpr uint32_t PRESET = 6;

QByteArray run(lzma_stream& stream, const QByteArray& data)
{
    QByteArray out;
    uint8_t buffer[16384];
    stream.next_in = reinterpret_cast<const uint8_t*>(data.constData());
    stream.avail_in = static_cast<size_t>(data.size());
    lzma_ret ret;
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof(buffer);
        // All input is there from the start, so each call passes LZMA_FINISH. LZMA_OK means there
        // is more to do: 40000 compressed bytes arrive as 16384, 16384 and 7232.
        ret = lzma_code(&stream, LZMA_FINISH);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<int>(sizeof(buffer) - stream.avail_out));
    } while (ret == LZMA_OK);
    // Comes before the check so that a failed run frees the encoder too.
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END)
        throw Error(QStringLiteral("LZMA compression failed (%1)").arg(static_cast<int>(ret)));
    return out;
}

} // namespace

QByteArray lzma_encode(const QByteArray& data, Compression compression)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret ret;
    if (compression == Compression::Xz) {
        ret = lzma_easy_encoder(&stream, PRESET, LZMA_CHECK_CRC64);
    } else {
        lzma_options_lzma options;
        if (lzma_lzma_preset(&options, PRESET))
            throw Error("LZMA preset unavailable");
        ret = lzma_alone_encoder(&stream, &options);
    }
    if (ret != LZMA_OK)
        throw Error(QStringLiteral("LZMA encoder set-up failed (%1)").arg(static_cast<int>(ret)));
    return run(stream, data);
}

} // namespace kelo::sim
