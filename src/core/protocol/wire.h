#pragma once

#include <QByteArray>

#include <cstdint>
#include <initializer_list>

namespace kelo {

// Building requests: bytes in order, numbers in the byte order the command
// uses.
class Request {
public:
    Request(std::initializer_list<uint8_t> bytes);

    Request& u8(uint8_t value);
    Request& u16_be(uint16_t value);
    Request& u16_le(uint16_t value);
    Request& u32_be(uint32_t value);
    Request& u32_le(uint32_t value);
    Request& bytes(const QByteArray& data);

    const QByteArray& data() const { return data_; }
    operator const QByteArray&() const { return data_; }

private:
    QByteArray data_;
};

// Reading a device's reply with bounds checks: a reply shorter than the
// bytes an operation reads raises "the device answered N bytes where at
// least M were expected" instead of reading past its end.
class Reply {
public:
    explicit Reply(QByteArray data) : data_(std::move(data)) {}

    uint8_t u8(int offset) const;
    uint16_t u16_be(int offset) const;
    uint16_t u16_le(int offset) const;
    uint32_t u32_be(int offset) const;
    uint32_t u32_le(int offset) const;
    uint64_t u64_le(int offset) const;
    QByteArray bytes(int offset, int length) const;

    const QByteArray& data() const { return data_; }

private:
    void need(int offset, int length) const;

    QByteArray data_;
};

} // namespace kelo
