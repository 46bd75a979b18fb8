/*
 * Turns numbers into request bytes and reply bytes back into numbers. It shifts values instead of
 * copying memory, so the host's byte order does not matter. The wider appends are built from u8()
 * and return the request, which lets calls chain. Each Reply reader calls need() first, so a short
 * reply raises an Error.
 */
#include "core/protocol/wire.h"

#include "core/util/error.h"

namespace kelo {

Request::Request(std::initializer_list<uint8_t> bytes)
{
    for (const uint8_t b : bytes) {
        u8(b);
    }
}

Request& Request::u8(uint8_t value)
{
    data_.append(static_cast<char>(value));
    return *this;
}

Request& Request::u16_be(uint16_t value)
{
    // The narrowing cast keeps the low byte: 0x1234 is appended as 0x12, 0x34.
    return u8(static_cast<uint8_t>(value >> 8)).u8(static_cast<uint8_t>(value));
}

Request& Request::u16_le(uint16_t value)
{
    return u8(static_cast<uint8_t>(value)).u8(static_cast<uint8_t>(value >> 8));
}

Request& Request::u32_be(uint32_t value)
{
    return u16_be(static_cast<uint16_t>(value >> 16)).u16_be(static_cast<uint16_t>(value));
}

Request& Request::u32_le(uint32_t value)
{
    return u16_le(static_cast<uint16_t>(value)).u16_le(static_cast<uint16_t>(value >> 16));
}

Request& Request::bytes(const QByteArray& data)
{
    data_.append(data);
    return *this;
}

void Reply::need(int offset, int length) const
{
    // Reading 4 bytes at offset 2 of a 5-byte reply needs 6, so it throws. A zero length exactly
    // at the end passes.
    if (offset < 0 || length < 0 || offset + length > data_.size()) {
        throw Error(QStringLiteral("the device answered %1 bytes where at least %2 were expected")
                        .arg(data_.size())
                        .arg(offset + length));
    }
}

uint8_t Reply::u8(int offset) const
{
    need(offset, 1);
    return static_cast<uint8_t>(data_[offset]);
}

uint16_t Reply::u16_be(int offset) const
{
    // Checking the whole width first makes the message name the full length needed, not just that
    // of the first missing byte.
    need(offset, 2);
    return static_cast<uint16_t>(u8(offset) << 8 | u8(offset + 1));
}

uint16_t Reply::u16_le(int offset) const
{
    need(offset, 2);
    return static_cast<uint16_t>(u8(offset + 1) << 8 | u8(offset));
}

uint32_t Reply::u32_be(int offset) const
{
    need(offset, 4);
    // Widened before the shift: a uint16_t would promote to a signed int, which 0x8000 << 16
    // overflows.
    return uint32_t{u16_be(offset)} << 16 | u16_be(offset + 2);
}

uint32_t Reply::u32_le(int offset) const
{
    need(offset, 4);
    return uint32_t{u16_le(offset + 2)} << 16 | u16_le(offset);
}

uint64_t Reply::u64_le(int offset) const
{
    need(offset, 8);
    // The high half must be 64 bits wide already, since shifting a 32-bit value by 32 is
    // undefined.
    return uint64_t{u32_le(offset + 4)} << 32 | u32_le(offset);
}

QByteArray Reply::bytes(int offset, int length) const
{
    need(offset, length);
    return data_.mid(offset, length);
}

} // namespace kelo
