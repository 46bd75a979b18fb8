#include "core/protocol/example_keyboard.h"

#include <gtest/gtest.h>

namespace {

struct IdCase {
    const char* name;
    uint64_t id;
    bool example;
};

class ExampleKeyboardId : public testing::TestWithParam<IdCase> {};

TEST_P(ExampleKeyboardId, Classifies)
{
    EXPECT_EQ(kelo::is_example_keyboard_id(GetParam().id), GetParam().example);
}

INSTANTIATE_TEST_SUITE_P(Ids, ExampleKeyboardId,
                         testing::Values(IdCase{"first_listed", 0xD4A36200603E3007ULL, true},
                                         IdCase{"second_listed", 0x32F62BC2EEF2237BULL, true},
                                         IdCase{"third_listed", 0x38CEA320F23046A5ULL, true},
                                         IdCase{"fourth_listed", 0xBED2D31EC59A0BD8ULL, true},
                                         IdCase{"prefix_top_byte_zero", 0x00A6867BDFD3B00FULL, true},
                                         IdCase{"prefix_top_byte_set", 0xFFA6867BDFD3B00FULL, true},
                                         IdCase{"prefix_top_byte_other", 0x42A6867BDFD3B00FULL, true},
                                         // One bit off in the prefix, and one listed id with one bit changed.
                                         IdCase{"prefix_off_by_one", 0x00A6867BDFD3B00EULL, false},
                                         IdCase{"listed_off_by_one", 0xD4A36200603E3006ULL, false},
                                         // The prefix shifted up by a byte is not the prefix.
                                         IdCase{"prefix_in_high_bits", 0xA6867BDFD3B00F00ULL, false},
                                         // A keyboard without an id carries -1: never an example.
                                         IdCase{"no_id", static_cast<uint64_t>(-1), false}, IdCase{"zero", 0, false}),
                         [](const testing::TestParamInfo<IdCase>& info) { return std::string(info.param.name); });

} // namespace
