#include "core/protocol/base_protocol.h"

#include "core/hid/transport.h"
#include "core/protocol/keyboard.h"
#include "core/util/error.h"

namespace kelo {

QByteArray default_usb_send(HidHandle* dev, const QByteArray& request, int retries)
{
    if (!dev) {
        throw Error("the device is not open");
    }
    return hid_send(*dev, request, retries);
}

BaseProtocol::~BaseProtocol() = default;

QByteArray BaseProtocol::send(const QByteArray& request, int retries)
{
    return usb_send(dev, request, retries);
}

Keyboard& BaseProtocol::keyboard()
{
    // Every group is only ever built as part of a Keyboard.
    return dynamic_cast<Keyboard&>(*this);
}

const Keyboard& BaseProtocol::keyboard() const
{
    return dynamic_cast<const Keyboard&>(*this);
}

} // namespace kelo
