#include "core/keycodes/keycode_tables.h"

#include <gtest/gtest.h>

#include <optional>

namespace kelo {
namespace {

// A name and its number in generation 5 and generation 6; nullopt where the
// generation has no such name.
struct Expected {
    const char* name;
    std::optional<int> v5;
    std::optional<int> v6;
};

std::optional<int> lookup(const KeycodeTable& table, const char* name)
{
    const auto it = table.kc.constFind(QString::fromLatin1(name));
    if (it == table.kc.cend())
        return std::nullopt;
    return *it;
}

void expect_numbers(const std::vector<Expected>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup(keycodes_v5(), c.name), c.v5);
        EXPECT_EQ(lookup(keycodes_v6(), c.name), c.v6);
    }
}

TEST(KeycodeTables, BaseConstantsOfEachGeneration)
{
    expect_numbers({
        {"QK_LAYER_TAP", 0x4000, 0x4000},
        {"QK_TO", 0x5000, 0x5200},
        {"QK_MOMENTARY", 0x5100, 0x5220},
        {"QK_DEF_LAYER", 0x5200, 0x5240},
        {"QK_TOGGLE_LAYER", 0x5300, 0x5260},
        {"QK_ONE_SHOT_LAYER", 0x5400, 0x5280},
        {"QK_ONE_SHOT_MOD", 0x5500, 0x52A0},
        {"QK_TAP_DANCE", 0x5700, 0x5700},
        {"QK_LAYER_TAP_TOGGLE", 0x5800, 0x52C0},
        {"QK_LAYER_MOD", 0x5900, 0x5000},
        {"QK_MOD_TAP", 0x6000, 0x2000},
        {"QK_MACRO", 0x5F12, 0x7700},
        {"QK_KB", 0x5F80, 0x7E00},
        {"ON_PRESS", 0x01, 0x01},
        {"QMK_LM_SHIFT", 4, 5},
        {"QMK_LM_MASK", 0x0F, 0x1F},
        {"QK_LCTL", 0x0100, 0x0100},
        {"QK_LSFT", 0x0200, 0x0200},
        {"QK_LALT", 0x0400, 0x0400},
        {"QK_LGUI", 0x0800, 0x0800},
        {"QK_RCTL", 0x1100, 0x1100},
        {"QK_RSFT", 0x1200, 0x1200},
        {"QK_RALT", 0x1400, 0x1400},
        {"QK_RGUI", 0x1800, 0x1800},
        {"MOD_LCTL", 0x01, 0x01},
        {"MOD_LSFT", 0x02, 0x02},
        {"MOD_LALT", 0x04, 0x04},
        {"MOD_LGUI", 0x08, 0x08},
        {"MOD_RCTL", 0x11, 0x11},
        {"MOD_RSFT", 0x12, 0x12},
        {"MOD_RALT", 0x14, 0x14},
        {"MOD_RGUI", 0x18, 0x18},
        {"MOD_MEH", 0x07, 0x07},
        {"MOD_HYPR", 0x0F, 0x0F},
    });
}

// First and last of every generated family, and the first name past its end.
TEST(KeycodeTables, GeneratedFamiliesFirstAndLast)
{
    expect_numbers({
        {"M0", 0x5F12, 0x7700},
        {"M255", 0x6011, 0x77FF},
        {"M256", std::nullopt, std::nullopt},
        {"TD(0)", 0x5700, 0x5700},
        {"TD(255)", 0x57FF, 0x57FF},
        {"TD(256)", std::nullopt, std::nullopt},
        {"MO(0)", 0x5100, 0x5220},
        {"MO(3)", 0x5103, 0x5223},
        {"MO(31)", 0x511F, 0x523F},
        {"MO(32)", std::nullopt, std::nullopt},
        {"DF(0)", 0x5200, 0x5240},
        {"DF(31)", 0x521F, 0x525F},
        {"TG(0)", 0x5300, 0x5260},
        {"TG(31)", 0x531F, 0x527F},
        {"TT(3)", 0x5803, 0x52C3},
        {"TT(31)", 0x581F, 0x52DF},
        {"OSL(0)", 0x5400, 0x5280},
        {"OSL(31)", 0x541F, 0x529F},
        {"TO(0)", 0x5010, 0x5200},
        {"TO(3)", 0x5013, 0x5203},
        {"TO(15)", 0x501F, 0x520F},
        {"TO(31)", 0x501F, 0x521F},
        {"TO(32)", std::nullopt, std::nullopt},
        {"LT0(kc)", 0x4000, 0x4000},
        {"LT3(kc)", 0x4300, 0x4300},
        {"LT15(kc)", 0x4F00, 0x4F00},
        {"LT16(kc)", std::nullopt, std::nullopt},
        {"USER00", 0x5F80, 0x7E00},
        {"USER15", 0x5F8F, 0x7E0F},
        {"USER16", std::nullopt, 0x7E10},
        {"USER63", std::nullopt, 0x7E3F},
        {"USER64", std::nullopt, std::nullopt},
        // Names are exactly as written: no leading zeros, two-digit user slots.
        {"M07", std::nullopt, std::nullopt},
        {"USER1", std::nullopt, std::nullopt},
        {"MO(01)", std::nullopt, std::nullopt},
    });
}

// Generation 5 folds TO(16..31) onto TO(0..15); generation 6 numbers all 32.
TEST(KeycodeTables, ToLayersFoldInGeneration5Only)
{
    for (int x = 0; x < 16; ++x) {
        const QString low = QStringLiteral("TO(%1)").arg(x);
        const QString high = QStringLiteral("TO(%1)").arg(x + 16);
        SCOPED_TRACE(high.toStdString());
        EXPECT_EQ(keycodes_v5().kc.value(high), keycodes_v5().kc.value(low));
        EXPECT_EQ(keycodes_v6().kc.value(high), keycodes_v6().kc.value(low) + 16);
    }
}

// In generation 5 the top sixteen macros share numbers with the user slots.
TEST(KeycodeTables, Generation5MacrosOverlapUserSlots)
{
    for (int x = 0; x < 16; ++x) {
        const QString macro = QStringLiteral("M%1").arg(110 + x);
        const QString user = QStringLiteral("USER%1").arg(x, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(macro.toStdString());
        EXPECT_EQ(keycodes_v5().kc.value(macro), 0x5F80 + x);
        EXPECT_EQ(keycodes_v5().kc.value(user), 0x5F80 + x);
        EXPECT_NE(keycodes_v6().kc.value(macro), keycodes_v6().kc.value(user));
    }
}

TEST(KeycodeTables, ProtocolSixSelectsGeneration6AndEveryOtherValueGeneration5)
{
    EXPECT_EQ(&keycodes_for_protocol(6), &keycodes_v6());
    for (int protocol : {-1, 0, 1, 5, 7, 100}) {
        SCOPED_TRACE(protocol);
        EXPECT_EQ(&keycodes_for_protocol(protocol), &keycodes_v5());
    }
    EXPECT_NE(&keycodes_v5(), &keycodes_v6());
}

} // namespace
} // namespace kelo
