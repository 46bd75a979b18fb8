#include "core/protocol/protocol_dynamic.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/wire.h"

namespace kelo {

void ProtocolDynamic::reload_dynamic()
{
    // The counts decide the size of each table.
    KeyboardNotifier::Batch batch(notifier());
    notifier().notify(KeyboardSection::TapDance);
    notifier().notify(KeyboardSection::Combos);
    notifier().notify(KeyboardSection::KeyOverrides);
    if (kelo_protocol < KELO_PROTOCOL_DYNAMIC) {
        tap_dance_count = 0;
        combo_count = 0;
        key_override_count = 0;
        Keyboard& connection = keyboard();
        connection.tap_dance_entries.clear();
        connection.combo_entries.clear();
        connection.key_override_entries.clear();
        return;
    }
    const Reply reply(
        send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, DYNAMIC_KELO_GET_NUMBER_OF_ENTRIES}));
    tap_dance_count = reply.u8(0);
    combo_count = reply.u8(1);
    key_override_count = reply.u8(2);
}

} // namespace kelo
