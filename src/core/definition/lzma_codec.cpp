/*
 * Compresses and decompresses whole byte arrays in memory with liblzma, for both the xz and the
 * legacy container. Both directions hand over the complete input at once and run lzma_code in a
 * loop that enlarges the output whenever it is full. Decompression picks the decoder from the
 * leading bytes and enforces a memory limit and an output cap. Failures are thrown as Error, and
 * the Stream pointer releases the coder on each way out.
 */
#include "core/definition/lzma_codec.h"

#include "core/util/error.h"

#include <lzma.h>

#include <algorithm>
#include <memory>

namespace kelo {

namespace {

constexpr unsigned char XZ_MAGIC[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
// Output grows by this amount per round, so small definitions need one allocation.
constexpr qsizetype OUTPUT_STEP = 64 * 1024;

// lzma_end frees what the coder allocated inside the stream and so must run before the struct is
// deleted.
struct StreamDeleter {
    void operator()(lzma_stream* s) const
    {
        lzma_end(s);
        delete s;
    }
};
using Stream = std::unique_ptr<lzma_stream, StreamDeleter>;

// liblzma requires this initial value before a coder is set up. It also leaves avail_out at 0,
// which makes the loops below allocate on their first round.
Stream new_stream()
{
    return Stream(new lzma_stream LZMA_STREAM_INIT);
}

[[noreturn]] void fail_decompress(const QString& reason)
{
    throw Error(QStringLiteral("the keyboard definition does not decompress: %1").arg(reason));
}

QString reason_for(lzma_ret ret)
{
    switch (ret) {
    case LZMA_MEMLIMIT_ERROR:
        return QStringLiteral("it needs more than %1 MiB of memory to decode").arg(LZMA_DECODER_MEMLIMIT >> 20);
    case LZMA_OPTIONS_ERROR:
        return QStringLiteral("it uses unsupported compression options");
    // The loop always offers output space, so a lack of progress means that the input ran out.
    case LZMA_BUF_ERROR:
        return QStringLiteral("the data ends too early");
    case LZMA_MEM_ERROR:
        return QStringLiteral("out of memory");
    default:
        return QStringLiteral("the data is corrupt");
    }
}

} // namespace

LzmaContainer lzma_container_of(const QByteArray& data)
{
    // The size is passed explicitly because the last magic byte is zero and would end a C string
    // early.
    const auto magic = QByteArray::fromRawData(reinterpret_cast<const char*>(XZ_MAGIC), sizeof XZ_MAGIC);
    return data.startsWith(magic) ? LzmaContainer::Xz : LzmaContainer::Alone;
}

QByteArray lzma_decompress(const QByteArray& data, qsizetype max_output)
{
    Stream strm = new_stream();
    const lzma_ret init = lzma_container_of(data) == LzmaContainer::Xz
                              ? lzma_stream_decoder(strm.get(), LZMA_DECODER_MEMLIMIT, 0)
                              : lzma_alone_decoder(strm.get(), LZMA_DECODER_MEMLIMIT);
    if (init != LZMA_OK)
        fail_decompress(reason_for(init));

    strm->next_in = reinterpret_cast<const uint8_t*>(data.constData());
    strm->avail_in = static_cast<size_t>(data.size());

    // One byte beyond the cap is enough to tell that the cap is exceeded.
    const qsizetype limit = max_output + 1;
    QByteArray out;
    for (;;) {
        // Pointers are set anew after each resize because growing may move the buffer; total_out
        // tells how much of it is filled. With max_output 100 the buffer gets 101 bytes: 100 bytes
        // of output pass, and a filled 101st byte proves the excess.
        if (strm->avail_out == 0) {
            const qsizetype produced = static_cast<qsizetype>(strm->total_out);
            if (produced >= limit)
                fail_decompress(QStringLiteral("it is larger than %1 bytes").arg(max_output));
            out.resize(std::min(limit, produced + OUTPUT_STEP));
            strm->next_out = reinterpret_cast<uint8_t*>(out.data()) + produced;
            strm->avail_out = static_cast<size_t>(out.size() - produced);
        }
        // LZMA_FINISH is right from the first call, as no further input will follow.
        const lzma_ret ret = lzma_code(strm.get(), LZMA_FINISH);
        if (ret == LZMA_STREAM_END)
            break;
        if (ret != LZMA_OK)
            fail_decompress(reason_for(ret));
    }
    // Needed besides the check in the loop: a stream of exactly one byte too many can end in the
    // same call that fills the buffer.
    const qsizetype produced = static_cast<qsizetype>(strm->total_out);
    if (produced > max_output)
        fail_decompress(QStringLiteral("it is larger than %1 bytes").arg(max_output));
    out.resize(produced);
    return out;
}

QByteArray lzma_compress(const QByteArray& data, LzmaContainer container, int preset)
{
    Stream strm = new_stream();
    lzma_ret init;
    if (container == LzmaContainer::Xz) {
        init = lzma_easy_encoder(strm.get(), static_cast<uint32_t>(preset), LZMA_CHECK_CRC64);
    } else {
        lzma_options_lzma options;
        // Returns true on failure, that is, for a preset it does not support.
        if (lzma_lzma_preset(&options, static_cast<uint32_t>(preset)))
            throw Error(QStringLiteral("unsupported LZMA preset %1").arg(preset));
        init = lzma_alone_encoder(strm.get(), &options);
    }
    if (init != LZMA_OK)
        throw Error(QStringLiteral("cannot start LZMA compression (code %1)").arg(init));

    strm->next_in = reinterpret_cast<const uint8_t*>(data.constData());
    strm->avail_in = static_cast<size_t>(data.size());
    QByteArray out;
    for (;;) {
        // Grows as in lzma_decompress but without a cap, as the caller supplies the plain data.
        if (strm->avail_out == 0) {
            const qsizetype produced = static_cast<qsizetype>(strm->total_out);
            out.resize(produced + OUTPUT_STEP);
            strm->next_out = reinterpret_cast<uint8_t*>(out.data()) + produced;
            strm->avail_out = OUTPUT_STEP;
        }
        const lzma_ret ret = lzma_code(strm.get(), LZMA_FINISH);
        if (ret == LZMA_STREAM_END)
            break;
        if (ret != LZMA_OK)
            throw Error(QStringLiteral("LZMA compression failed (code %1)").arg(ret));
    }
    // Cuts off the unused rest of the last step.
    out.resize(static_cast<qsizetype>(strm->total_out));
    return out;
}

} // namespace kelo
