/*
 * Runs three checks against each of the tap dance, combo and key override tables as one typed
 * suite. A struct per table supplies the accessor, the write, the sample entry and the expected
 * names, and the test bodies reach the table through it as TypeParam. The fixture opens a
 * simulated keyboard with three entries in each table, so valid indexes are 0 to 2. Together the
 * checks follow an entry from the held copy through a write and its notification to a fresh read,
 * and through saving and parsing.
 */
#include "core/protocol/dynamic_table.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/util/error.h"
#include "support/sim_connection.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::SimConnection;
using Json = nlohmann::ordered_json;

// What one of the three tables is within a keyboard: its part, its write,
// its names, and an entry that differs from the simulated firmware's.
struct TapDanceTable {
    using Table = ProtocolTapDance;
    static const Table& of(const Keyboard& keyboard) { return keyboard.tap_dance(); }
    static void set(Keyboard& keyboard, int idx, const TapDanceEntry& entry) { keyboard.tap_dance_set(idx, entry); }
    static TapDanceEntry changed() { return TapDanceEntry{"KC_A", "KC_B", "KC_C", "KC_D", 321}; }
    // KIND is the spelling in errors about an index, SECTION the one in errors about a layout
    // file; they differ in the underscore.
    static constexpr const char* KIND = "tap dance";
    static constexpr const char* SECTION = "tap_dance";
    static constexpr KeyboardSection NOTIFIES = KeyboardSection::TapDance;
};

struct ComboTable {
    using Table = ProtocolCombo;
    static const Table& of(const Keyboard& keyboard) { return keyboard.combos(); }
    static void set(Keyboard& keyboard, int idx, const ComboEntry& entry) { keyboard.combo_set(idx, entry); }
    static ComboEntry changed()
    {
        ComboEntry entry;
        entry.keys = {QStringLiteral("KC_Q"), QStringLiteral("KC_W"), QStringLiteral("KC_NO"), QStringLiteral("KC_NO")};
        entry.output = QStringLiteral("KC_TAB");
        return entry;
    }
    static constexpr const char* KIND = "combo";
    static constexpr const char* SECTION = "combo";
    static constexpr KeyboardSection NOTIFIES = KeyboardSection::Combos;
};

struct KeyOverrideTable {
    using Table = ProtocolKeyOverride;
    static const Table& of(const Keyboard& keyboard) { return keyboard.key_overrides(); }
    static void set(Keyboard& keyboard, int idx, const KeyOverrideEntry& entry)
    {
        keyboard.key_override_set(idx, entry);
    }
    static KeyOverrideEntry changed()
    {
        // Options 0x81 leave bit six clear. That bit is dropped on the way, so an entry with it
        // set would not compare equal after a fresh read.
        return KeyOverrideEntry(QStringLiteral("KC_BSPC"), QStringLiteral("KC_DEL"), 0x0003, 0x02, 0, 0x02,
                                KeyOverrideOptions(0x81));
    }
    static constexpr const char* KIND = "key override";
    static constexpr const char* SECTION = "key_override";
    static constexpr KeyboardSection NOTIFIES = KeyboardSection::KeyOverrides;
};

// Tap dance, combos and key overrides are one table type; each behaviour
// below holds for all three alike.
template <typename T>
class DynamicTableTest : public testing::Test {
protected:
    DynamicTableTest() : link_(options()) { keyboard_ = link_.open(); }

    // Static, because the constructor calls it while initializing link_, before any member exists.
    static sim::SimOptions options()
    {
        sim::SimOptions options = test::sim_options_for(QStringLiteral("definition/small.json"));
        options.kelo_protocol = 6;
        options.dynamic = sim::dynamic_entries_pattern(3, 3, 3);
        // No unlock form is installed in this suite, so the keyboard starts out unlocked.
        options.unlocked = true;
        return options;
    }

    // Declared before keyboard_ and so destroyed after it, since the keyboard talks through this
    // link.
    SimConnection link_;
    std::unique_ptr<Keyboard> keyboard_;
};

using Tables = testing::Types<TapDanceTable, ComboTable, KeyOverrideTable>;
TYPED_TEST_SUITE(DynamicTableTest, Tables);

TYPED_TEST(DynamicTableTest, HoldsTheCountItWasGivenAndNamesItselfForAMissingIndex)
{
    // The base class depends on the template parameter, so its members are found only through
    // this->.
    const auto& table = TypeParam::of(*this->keyboard_);
    ASSERT_EQ(table.count(), 3);
    ASSERT_EQ(table.entries().size(), 3u);
    // Equal addresses show that get() returns a reference into the table and not a copy.
    EXPECT_EQ(&table.get(2), &table.entries()[2]);
    try {
        // Index 3 is the first one past the end of three entries.
        table.get(3);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("there is no %1 entry 3 (the keyboard has 3)").arg(TypeParam::KIND));
    }
}

TYPED_TEST(DynamicTableTest, AChangedEntryIsSentOnceAndNotifiedAnUnchangedOneNeither)
{
    std::vector<KeyboardSection> seen;
    // Connected after the keyboard was opened, so that notifications from loading are not counted.
    // Without a receiver object the call is direct, and seen is filled by the time the write
    // returns.
    QObject::connect(&this->keyboard_->notifier(), &KeyboardNotifier::changed,
                     [&seen](KeyboardSection section) { seen.push_back(section); });
    this->link_.sim->clear_request_log();

    // A copy, so that the write below is given an equal entry and not the table's own object.
    const auto held = TypeParam::of(*this->keyboard_).get(1);
    TypeParam::set(*this->keyboard_, 1, held);
    EXPECT_EQ(this->link_.sim->request_count(), 0u);
    EXPECT_TRUE(seen.empty());

    TypeParam::set(*this->keyboard_, 1, TypeParam::changed());
    EXPECT_EQ(this->link_.sim->request_count(), 1u);
    // Comparing the whole list checks both that there was one notification and that it names the
    // right section.
    EXPECT_EQ(seen, std::vector<KeyboardSection>{TypeParam::NOTIFIES});
    EXPECT_TRUE(TypeParam::of(*this->keyboard_).get(1) == TypeParam::changed());

    // What the keyboard took is what a fresh read finds.
    const auto reread = this->link_.open();
    EXPECT_TRUE(TypeParam::of(*reread).get(1) == TypeParam::changed());
}

TYPED_TEST(DynamicTableTest, ParsesAsManyElementsAsTheKeyboardHoldsAndRefusesANonListByItsSection)
{
    using Table = typename TypeParam::Table;
    const Json saved = TypeParam::of(*this->keyboard_).save();
    ASSERT_EQ(saved.size(), 3u);

    // The limit is 2 while the list has three elements; the third is left out without an error.
    const auto parsed = Table::parse(saved, 2);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_TRUE(parsed[1] == TypeParam::of(*this->keyboard_).get(1));
    EXPECT_TRUE(Table::parse(saved, 0).empty());

    try {
        // The limit plays no part here: an empty object is refused for its type, and the error
        // names the section as the layout file spells it.
        Table::parse(Json::object(), 3);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("%1 in the layout file must be a list").arg(TypeParam::SECTION));
    }
}

} // namespace
} // namespace kelo
