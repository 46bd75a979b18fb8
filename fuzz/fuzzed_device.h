#pragma once

// A keyboard's replies taken from a fuzzer's input, for the targets that run a
// whole connection against fuzzed bytes.

#include "core/protocol/constants.h"
#include "core/protocol/keyboard_link.h"
#include "core/util/error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace kelo::fuzz {

// Each reply takes a length byte (0-32, so short replies occur) and that many
// bytes, as far as the input goes; once it is used up, every request fails as
// a keyboard that stopped answering does.
class FuzzedReplies {
public:
    FuzzedReplies(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    QByteArray next()
    {
        if (position_ >= size_)
            throw Error("failed to communicate with the device");
        const size_t length = data_[position_++] % (MSG_LEN + 1);
        QByteArray reply;
        for (size_t i = 0; i < length && position_ < size_; ++i)
            reply.append(static_cast<char>(data_[position_++]));
        return reply;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// The send function of a keyboard whose requests `answer` serves; a request
// longer than a report is refused as the transport refuses it.
inline UsbSend fuzzed_send(std::function<QByteArray(const QByteArray& request)> answer)
{
    return [answer = std::move(answer)](HidHandle*, const QByteArray& request, int) {
        if (request.size() > MSG_LEN)
            throw Error("message must be less than 32 bytes");
        return answer(request);
    };
}

} // namespace kelo::fuzz
