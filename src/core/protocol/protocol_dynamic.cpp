/*
 * Learns the sizes of the three dynamic tables and hands each one to its table, with zeros
 * standing in for a protocol too old to be asked.
 */
#include "core/protocol/protocol_dynamic.h"

#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/wire.h"

namespace kelo {

void ProtocolDynamic::reload_dynamic()
{
    // The counts decide the size of each table.
    KeyboardNotifier::Batch batch(link_.notifier());
    // Ahead of the version test, so that the early return below announces the three sections too.
    link_.notifier().notify(KeyboardSection::TapDance);
    link_.notifier().notify(KeyboardSection::Combos);
    link_.notifier().notify(KeyboardSection::KeyOverrides);
    if (link_.kelo_protocol() < KELO_PROTOCOL_DYNAMIC) {
        tap_dance_.set_count(0);
        combo_.set_count(0);
        key_override_.set_count(0);
        return;
    }
    const Reply reply(
        link_.send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, DYNAMIC_KELO_GET_NUMBER_OF_ENTRIES}));
    // One byte per count: a reply starting 4, 8, 2 means 4 tap dances, 8 combos and 2 key
    // overrides.
    tap_dance_.set_count(reply.u8(0));
    combo_.set_count(reply.u8(1));
    key_override_.set_count(reply.u8(2));
}

} // namespace kelo
