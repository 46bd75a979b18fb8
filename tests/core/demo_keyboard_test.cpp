#include "core/definition/kle_serial.h"

#include <gtest/gtest.h>

#include <QFile>

#include <map>

// The demo keyboard that `scripts/run --demo` serves is the project's own
// definition; it is meant to show an encoder, a rotated cluster and both kinds
// of layout option. This keeps it that way.
namespace {

nlohmann::ordered_json demo_definition()
{
    QFile file(QStringLiteral(KELO_SOURCE_DIR "/resources/demo/demo_keyboard.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return nlohmann::ordered_json::parse(file.readAll().toStdString());
}

QString label(const kelo::Key& key, int position)
{
    return key.labels[position].value_or(QString());
}

TEST(DemoKeyboard, HasAnEncoderARotatedClusterAndLayoutOptions)
{
    nlohmann::ordered_json definition = demo_definition();
    ASSERT_EQ(definition["matrix"]["rows"], 4);
    ASSERT_EQ(definition["matrix"]["cols"], 6);
    ASSERT_EQ(definition["layouts"]["labels"],
              nlohmann::ordered_json::parse(R"(["Split Backspace", ["Bottom Row", "Full Space", "Split Space"]])"));

    kelo::kle::Keyboard board = kelo::kle::Serial().deserialize(definition["layouts"]["keymap"]);

    std::vector<QString> encoder_keys;
    std::map<QString, int> option_keys;
    int rotated = 0;
    for (const kelo::Key& key : board.keys) {
        QString matrix = label(key, 0);
        QStringList row_col = matrix.split(QLatin1Char(','));
        ASSERT_EQ(row_col.size(), 2) << matrix.toStdString();
        if (label(key, 4) == QStringLiteral("e")) {
            encoder_keys.push_back(matrix);
            continue;
        }
        EXPECT_LT(row_col[0].toInt(), 4) << matrix.toStdString();
        EXPECT_LT(row_col[1].toInt(), 6) << matrix.toStdString();
        if (!label(key, 8).isEmpty())
            ++option_keys[label(key, 8)];
        if (key.rotation_angle != 0) {
            ++rotated;
            EXPECT_EQ(key.rotation_angle, 15);
            EXPECT_EQ(key.rotation_x, 6.5);
            EXPECT_EQ(key.rotation_y, 2);
        }
    }
    // Encoder 0, clockwise and counter-clockwise.
    EXPECT_EQ(encoder_keys, (std::vector<QString>{QStringLiteral("0,0"), QStringLiteral("0,1")}));
    EXPECT_EQ(rotated, 2);
    // Backspace whole (option 0 off) or split in two; space bar whole or split.
    EXPECT_EQ(option_keys, (std::map<QString, int>{{QStringLiteral("0,0"), 1},
                                                   {QStringLiteral("0,1"), 2},
                                                   {QStringLiteral("1,0"), 1},
                                                   {QStringLiteral("1,1"), 2}}));
    EXPECT_EQ(board.keys.size(), 27u);
}

} // namespace
