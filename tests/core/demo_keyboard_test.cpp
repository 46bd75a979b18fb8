#include "core/definition/definition_document.h"
#include "core/definition/keyboard_definition.h"

#include <gtest/gtest.h>

#include <QFile>

#include <map>

// The demo keyboard that `scripts/run --demo` serves is the project's own
// definition; it is meant to show an encoder, a rotated cluster and both kinds
// of layout option. This keeps it that way.
namespace {

kelo::KeyboardDefinition demo_definition()
{
    QFile file(QStringLiteral(KELO_SOURCE_DIR "/resources/demo/demo_keyboard.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return kelo::load_definition(kelo::parse_definition_text(file.readAll()));
}

TEST(DemoKeyboard, HasAnEncoderARotatedClusterAndLayoutOptions)
{
    kelo::KeyboardDefinition definition = demo_definition();

    EXPECT_EQ(definition.rows, 4);
    EXPECT_EQ(definition.cols, 6);
    ASSERT_TRUE(definition.layout_labels.has_value());
    EXPECT_EQ(*definition.layout_labels, (std::vector<kelo::LayoutLabel>{
                                             {QStringLiteral("Split Backspace"), std::nullopt},
                                             {QStringLiteral("Bottom Row"),
                                              QStringList{QStringLiteral("Full Space"), QStringLiteral("Split Space")}},
                                         }));

    // Encoder 0, clockwise and counter-clockwise.
    EXPECT_EQ(definition.encoder_count, 1);
    ASSERT_EQ(definition.encoders.size(), 2u);
    EXPECT_EQ(definition.encoders[0].encoder_dir, 0);
    EXPECT_EQ(definition.encoders[1].encoder_dir, 1);

    std::map<std::pair<int, int>, int> keys_per_option;
    int rotated = 0;
    for (const kelo::Key& key : definition.keys) {
        EXPECT_LT(*key.row, definition.rows);
        EXPECT_LT(*key.col, definition.cols);
        if (key.layout_index >= 0)
            ++keys_per_option[{key.layout_index, key.layout_option}];
        if (key.rotation_angle != 0) {
            ++rotated;
            EXPECT_EQ(key.rotation_angle, 15);
        }
    }
    EXPECT_EQ(definition.keys.size(), 25u);
    EXPECT_EQ(rotated, 2);
    // Backspace whole or split in two; space bar whole or split in two.
    EXPECT_EQ(keys_per_option,
              (std::map<std::pair<int, int>, int>{{{0, 0}, 1}, {{0, 1}, 2}, {{1, 0}, 1}, {{1, 1}, 2}}));
    // Every matrix position but (3, 4) is used.
    EXPECT_EQ(definition.rowcol.size(), 23u);
}

} // namespace
