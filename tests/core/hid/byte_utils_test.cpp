/*
 * Exercises two helpers that prepare byte arrays for sending: chunks, which slices data into
 * pieces of a given size, and pad_for_kebl, which zero-fills a frame to 64 bytes.
 */
#include "core/hid/transport.h"
#include "core/util/error.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

struct ChunkCase {
    int length;
    int size;
    std::vector<int> expected;
};

class ChunksTest : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunksTest, SlicesInOrderWithTheRestLast)
{
    const ChunkCase& c = GetParam();
    QByteArray data;
    // Neighbouring bytes differ, so pieces in the wrong order would not join up to the input
    // again.
    for (int i = 0; i < c.length; ++i)
        data.append(static_cast<char>(i));

    const std::vector<QByteArray> parts = chunks(data, c.size);

    std::vector<int> sizes;
    QByteArray joined;
    for (const QByteArray& part : parts) {
        sizes.push_back(part.size());
        joined += part;
    }
    EXPECT_EQ(sizes, c.expected);
    EXPECT_EQ(joined, data);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunksTest,
                         testing::Values(ChunkCase{130, 64, {64, 64, 2}}, ChunkCase{128, 64, {64, 64}},
                                         ChunkCase{0, 64, {}}, ChunkCase{5, 28, {5}}, ChunkCase{56, 28, {28, 28}}));

TEST(ChunksTest, RefusesASizeThatWouldNeverAdvance)
{
    // A step of 0 would leave the slicing position where it is, so the size is refused with an
    // error.
    EXPECT_THROW(chunks(QByteArray("abc"), 0), Error);
}

TEST(PadForKeblTest, FillsUpToTheFrameLength)
{
    EXPECT_EQ(pad_for_kebl(QByteArray("VC\x01", 3)), QByteArray("VC\x01", 3) + QByteArray(61, '\0'));
    EXPECT_EQ(pad_for_kebl(QByteArray()), QByteArray(64, '\0'));
    const QByteArray full(64, 'x');
    EXPECT_EQ(pad_for_kebl(full), full);
}

TEST(PadForKeblTest, RefusesAFrameLongerThan64Bytes)
{
    // EXPECT_THROW could not look at the message, hence the explicit try.
    try {
        pad_for_kebl(QByteArray(65, 'x'));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "kebl message too long");
    }
}

} // namespace
} // namespace kelo
