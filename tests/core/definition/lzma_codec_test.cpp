/*
 * Checks LZMA packing and unpacking in two containers, xz and LZMA-alone. Stored files must decode
 * to the plain document, our own output must survive a round trip, and oversized or damaged input
 * must end in a kelo::Error. decompress_error() turns such a refusal into text, so that the tests
 * can pin the reason as well as the failure.
 */
#include "core/definition/lzma_codec.h"
#include "core/util/error.h"

#include "support/test_data.h"

#include <gtest/gtest.h>

namespace {

using kelo::LzmaContainer;

std::string decompress_error(const QByteArray& data)
{
    try {
        kelo::lzma_decompress(data);
    } catch (const kelo::Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(LzmaCodec, DecodesBothContainersMadeByTheXzTool)
{
    const QByteArray plain = kelo::test::read_data("definition/small.json");
    const QByteArray xz = kelo::test::read_data("definition/small.json.xz");
    const QByteArray alone = kelo::test::read_data("definition/small.json.lzma");
    EXPECT_EQ(kelo::lzma_container_of(xz), LzmaContainer::Xz);
    EXPECT_EQ(kelo::lzma_container_of(alone), LzmaContainer::Alone);
    EXPECT_EQ(kelo::lzma_decompress(xz), plain);
    EXPECT_EQ(kelo::lzma_decompress(alone), plain);
}

TEST(LzmaCodec, CompressesIntoEitherContainer)
{
    // The numbers reach 4999 * 7919 = 39587081, which fits an int, and give text that varies but
    // still shrinks when packed.
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data += QByteArray::number(i * 7919) + ',';
    for (const LzmaContainer container : {LzmaContainer::Xz, LzmaContainer::Alone}) {
        const QByteArray packed = kelo::lzma_compress(data, container, 1);
        EXPECT_EQ(kelo::lzma_container_of(packed), container);
        EXPECT_LT(packed.size(), data.size());
        EXPECT_EQ(kelo::lzma_decompress(packed), data);
    }
    // Nothing, once packed, is still a stream and decodes to nothing. Zero bytes of input are a
    // different matter and are refused, as the last test shows.
    EXPECT_EQ(kelo::lzma_decompress(kelo::lzma_compress(QByteArray(), LzmaContainer::Alone)), QByteArray());
}

TEST(LzmaCodec, OutputIsCappedAgainstBombs)
{
    // 17 MiB of spaces packed into under 3 KiB, in both containers.
    for (const char* name : {"definition/bomb.xz", "definition/bomb.lzma"}) {
        SCOPED_TRACE(name);
        // 16777216 is 16 * 1024 * 1024, the limit that holds when the caller passes none, so 17
        // MiB goes past it.
        EXPECT_EQ(decompress_error(kelo::test::read_data(name)),
                  "the keyboard definition does not decompress: it is larger than 16777216 bytes");
    }
    // The cap itself is inclusive.
    const QByteArray exact(1000, 'a');
    EXPECT_EQ(kelo::lzma_decompress(kelo::lzma_compress(exact, LzmaContainer::Xz), 1000), exact);
    EXPECT_THROW(kelo::lzma_decompress(kelo::lzma_compress(exact, LzmaContainer::Xz), 999), kelo::Error);
}

TEST(LzmaCodec, BrokenStreamsAreRefused)
{
    const QByteArray xz = kelo::test::read_data("definition/small.json.xz");
    const QByteArray alone = kelo::test::read_data("definition/small.json.lzma");
    // Writing to this copy detaches it from the shared data, so xz stays whole for the truncated
    // case below.
    QByteArray flipped = xz;
    // XOR with a non-zero value is sure to change the byte, whatever it was.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    // LZMA-alone header: properties, then a 4 GiB dictionary size, then an
    // unknown uncompressed size.
    const QByteArray huge_dictionary = QByteArray::fromHex("5dffffffffffffffffffffffff") + QByteArray(16, '\0');

    struct Case {
        const char* what;
        QByteArray data;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", QByteArray(), "the data ends too early"},
        {"truncated xz", xz.left(xz.size() / 2), "the data ends too early"},
        {"truncated alone", alone.left(alone.size() / 2), "the data ends too early"},
        {"flipped byte", flipped, "the data is corrupt"},
        {"plain text", QByteArray("{\"matrix\": {}}"), "the data is corrupt"},
        {"huge dictionary", huge_dictionary, "it needs more than 80 MiB of memory to decode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The full text is compared, so a stream cut short must stay distinguishable from one that
        // was altered.
        EXPECT_EQ(decompress_error(c.data), std::string("the keyboard definition does not decompress: ") + c.reason);
    }
}

} // namespace
