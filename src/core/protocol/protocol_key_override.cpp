/*
 * Keeps a held copy of the key override table, which a reload replaces and which lookup, writing
 * and saving use through the dynamic_table helpers. A restore turns JSON elements into entries and
 * passes them to key_override_set, so restored entries get the same single attempt as edited ones.
 */
#include "core/protocol/protocol_key_override.h"

#include "core/protocol/dynamic_table.h"

namespace kelo {

namespace {

// Unlike the other dynamic writes, a key override write is sent once: a lost
// reply fails it at once.
constexpr int KEY_OVERRIDE_SET_RETRIES = 1;

} // namespace

void ProtocolKeyOverride::reload_key_override()
{
    // Emptied first, because a read that throws never reaches the assignment and would otherwise
    // leave the old entries in place.
    key_override_entries.clear();
    key_override_entries =
        dynamic_table::read<KeyOverrideEntry>(*this, DYNAMIC_KELO_KEY_OVERRIDE_GET, keyboard().key_override_count);
    notifier().notify(KeyboardSection::KeyOverrides);
}

const KeyOverrideEntry& ProtocolKeyOverride::key_override_get(int idx) const
{
    return dynamic_table::held(key_override_entries, idx, dynamic_table::KEY_OVERRIDE);
}

void ProtocolKeyOverride::key_override_set(int idx, const KeyOverrideEntry& entry)
{
    dynamic_table::write(*this, key_override_entries, idx, entry, DYNAMIC_KELO_KEY_OVERRIDE_SET,
                         dynamic_table::KEY_OVERRIDE, KEY_OVERRIDE_SET_RETRIES);
}

nlohmann::ordered_json ProtocolKeyOverride::save_key_override() const
{
    return dynamic_table::save(key_override_entries);
}

void ProtocolKeyOverride::restore_key_override(const nlohmann::ordered_json& data)
{
    // restore() fills an existing entry instead of returning one, so this wraps it into the form
    // the helper takes. A new entry per element keeps fields of one element from carrying over
    // into the next.
    auto parse = [](const nlohmann::ordered_json& element, int idx) {
        KeyOverrideEntry entry;
        entry.restore(element, idx);
        return entry;
    };
    dynamic_table::restore(data, "key_override", keyboard().key_override_count, parse,
                           [this](int idx, const KeyOverrideEntry& entry) { key_override_set(idx, entry); });
}

} // namespace kelo
