/*
 * Keeps a held copy of the combo table. A reload fills it, lookup, writing and saving work on it
 * through the shared dynamic_table helpers, and a restore hands its entries to the virtual
 * combo_set, so an override of that applies there too.
 */
#include "core/protocol/protocol_combo.h"

#include "core/protocol/dynamic_table.h"

namespace kelo {

void ProtocolCombo::reload_combo()
{
    combo_entries.clear();
    combo_entries = dynamic_table::read<ComboEntry>(*this, DYNAMIC_KELO_COMBO_GET, keyboard().combo_count);
    // Reached only when the read returns; one that throws skips this notification.
    notifier().notify(KeyboardSection::Combos);
}

const ComboEntry& ProtocolCombo::combo_get(int idx) const
{
    return dynamic_table::held(combo_entries, idx, dynamic_table::COMBO);
}

void ProtocolCombo::combo_set(int idx, const ComboEntry& entry)
{
    dynamic_table::write(*this, combo_entries, idx, entry, DYNAMIC_KELO_COMBO_SET, dynamic_table::COMBO);
}

nlohmann::ordered_json ProtocolCombo::save_combo() const
{
    return dynamic_table::save(combo_entries);
}

void ProtocolCombo::restore_combo(const nlohmann::ordered_json& data)
{
    dynamic_table::restore(data, "combo", keyboard().combo_count, ComboEntry::restore,
                           [this](int idx, const ComboEntry& entry) { combo_set(idx, entry); });
}

} // namespace kelo
