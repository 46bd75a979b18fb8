/*
 * Sends requests to the keyboard through the replaceable usb_send and reads the dynamic tables on
 * top of that. The send passes dev on unchecked, so a null handle is left to the transport, and
 * default_usb_send answers it with an exception. The notifier is created with the object and lives
 * as long as it does.
 */
#include "core/protocol/base_protocol.h"

#include "core/hid/transport.h"
#include "core/protocol/dynamic_entries.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

namespace kelo {

QByteArray default_usb_send(HidHandle* dev, const QByteArray& request, int retries)
{
    if (!dev) {
        throw Error("the device is not open");
    }
    return hid_send(*dev, request, retries);
}

BaseProtocol::BaseProtocol() : notifier_(std::make_unique<KeyboardNotifier>())
{
}

// Defined here because unique_ptr needs the complete KeyboardNotifier to delete it, and the header
// only declares that class.
BaseProtocol::~BaseProtocol() = default;

QByteArray BaseProtocol::send(const QByteArray& request, int retries)
{
    return usb_send(dev, request, retries);
}

std::vector<QByteArray> BaseProtocol::_retrieve_dynamic_entries(uint8_t operation, int count)
{
    std::vector<QByteArray> records;
    for (int idx = 0; idx < count; ++idx) {
        // The index travels in one byte, so count may be at most 256.
        const Reply reply(
            send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, operation, static_cast<uint8_t>(idx)}));
        if (reply.u8(0) != 0) {
            throw Error(
                QStringLiteral("failed retrieving dynamic=%1 entry %2 from the device").arg(operation).arg(idx));
        }
        records.push_back(reply.bytes(1, DYNAMIC_RECORD_SIZE));
    }
    return records;
}

// The groups derive virtually, and static_cast cannot go down from a virtual base. A failed
// reference cast throws std::bad_cast.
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
