/*
 * Sends the unlock commands and picks single facts out of the status reply. The three status
 * getters each send their own request, so their answers come from different moments. Each public
 * method tests the protocol version first and returns a neutral result without sending when it is
 * negative.
 */
#include "core/protocol/protocol_unlock.h"

#include "core/protocol/wire.h"

namespace kelo {

namespace {

constexpr int NO_KEY = 255;

} // namespace

QByteArray ProtocolUnlock::unlock_status_reply(int retries)
{
    return link_.send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_GET_UNLOCK_STATUS}, retries);
}

int ProtocolUnlock::get_unlock_status(int retries)
{
    if (link_.kelo_protocol() < 0) {
        return 1;
    }
    return Reply(unlock_status_reply(retries)).u8(0);
}

int ProtocolUnlock::get_unlock_in_progress()
{
    if (link_.kelo_protocol() < 0) {
        return 0;
    }
    return Reply(unlock_status_reply(PROTOCOL_RETRIES)).u8(1);
}

std::vector<std::pair<int, int>> ProtocolUnlock::get_unlock_keys()
{
    std::vector<std::pair<int, int>> keys;
    if (link_.kelo_protocol() < 0) {
        return keys;
    }
    // Byte 0 is the unlocked state and byte 1 the progress flag, so pair i sits at bytes 2 + 2i
    // and 3 + 2i; the last, i = 14, uses bytes 30 and 31.
    const Reply reply(unlock_status_reply(PROTOCOL_RETRIES));
    for (int i = 0; i < UNLOCK_KEY_SLOTS; ++i) {
        const int row = reply.u8(2 + 2 * i);
        const int col = reply.u8(3 + 2 * i);
        if (row != NO_KEY && col != NO_KEY) {
            keys.emplace_back(row, col);
        }
    }
    return keys;
}

void ProtocolUnlock::unlock_start()
{
    if (link_.kelo_protocol() < 0) {
        return;
    }
    link_.send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_UNLOCK_START});
}

QByteArray ProtocolUnlock::unlock_poll()
{
    if (link_.kelo_protocol() < 0) {
        return {};
    }
    return link_.send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_UNLOCK_POLL});
}

void ProtocolUnlock::lock()
{
    if (link_.kelo_protocol() < 0) {
        return;
    }
    link_.send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_LOCK});
}

} // namespace kelo
