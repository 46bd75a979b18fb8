#pragma once

#include "core/protocol/dynamic_entries.h"
#include "core/protocol/keyboard_link.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace kelo {

// One of the keyboard's dynamic tables: tap dance, combos and key overrides
// are each a DynamicTable of their entry type, and differ only in their
// record, their operations and which keycodes need an unlock (see
// DynamicTableTraits in dynamic_table.cpp and the entry types).
//
// The table holds `count()` entries once reload() has read them; the count
// comes from ProtocolDynamic, which reads all three at once.
template <typename Entry>
class DynamicTable {
public:
    explicit DynamicTable(KeyboardLink& link) : link_(link) {}

    // How many entries the keyboard has: 0 until read, and for keyboards
    // whose extension is older than KELO_PROTOCOL_DYNAMIC or missing.
    int count() const { return count_; }
    // One entry per index, 0 ... count() - 1, once read.
    const std::vector<Entry>& entries() const { return entries_; }

    // Reads every entry; a keyboard answering a status other than success
    // for one of them ("failed retrieving dynamic=<operation> entry <index>
    // from the device") ends the read with an error and leaves the table
    // empty.
    void reload();

    // The held entry; raises "there is no <table> entry <index> (the keyboard
    // has <n>)" for an index the table does not have.
    const Entry& get(int idx) const;
    // Sends the entry when it differs from the held one, unlocking first when
    // it carries the reset keycode where that keycode acts. The copy changes
    // only once the keyboard has taken the record, so a failed write can be
    // repeated; a write the keyboard answers with a failure status raises
    // "the keyboard refused <table> entry <index>".
    void set(int idx, const Entry& entry);

    // The layout-file form: every entry in index order.
    nlohmann::ordered_json save() const;
    // Restores the first count() elements of a layout file's list through
    // set(); every one is checked (parse) before the first write, so a
    // malformed element leaves the table as it was.
    void restore(const nlohmann::ordered_json& data);

    // The entries the first `count` elements of a layout file's list stand
    // for. Raises "<section> in the layout file must be a list" when `data`
    // is not one, and the entry type's error for a malformed element.
    static std::vector<Entry> parse(const nlohmann::ordered_json& data, int count);

private:
    friend class ProtocolDynamic;
    // The count ProtocolDynamic read; 0 also forgets the entries.
    void set_count(int count);

    KeyboardLink& link_;
    int count_ = 0;
    std::vector<Entry> entries_;
};

using ProtocolTapDance = DynamicTable<TapDanceEntry>;
using ProtocolCombo = DynamicTable<ComboEntry>;
using ProtocolKeyOverride = DynamicTable<KeyOverrideEntry>;

extern template class DynamicTable<TapDanceEntry>;
extern template class DynamicTable<ComboEntry>;
extern template class DynamicTable<KeyOverrideEntry>;

} // namespace kelo
