// VIA's knobs: a matrix key marked "eN" on its tenth label line is also
// encoder N, whose two turns are drawn beside it.

#include "core/definition/definition_document.h"
#include "core/definition/keyboard_definition.h"

#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>

namespace kelo {
namespace {

using nlohmann::ordered_json;

KeyboardDefinition load_keymap(const std::string& keymap, const std::string& labels = "[]")
{
    return load_definition(ordered_json::parse(R"({"matrix": {"rows": 8, "cols": 16}, "layouts": {"labels": )" +
                                               labels + R"(, "keymap": )" + keymap + "}}"));
}

// The label text of a key whose first line is `matrix`, fourth `option` and
// tenth `tenth`.
std::string knob(const std::string& matrix, const std::string& tenth, const std::string& option = "")
{
    return "\"" + matrix + "\\n\\n\\n" + option + "\\n\\n\\n\\n\\n\\n" + tenth + "\"";
}

TEST(KnobKeys, AKnobIsAMatrixKeyAndAnEncoder)
{
    const struct {
        std::string tenth;
        int encoder_count; // 0: a plain matrix key
    } cases[] = {
        {"e0", 1},
        {"e3", 4},
        {"e12", 13},
        {"e255", 256},
        // Not VIA's mark: a plain matrix key, as before.
        {"e256", 0},
        {"ex", 0},
        {"e-1", 0},
        {"E0", 0},
        {"e 1", 0},
        {"0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tenth);
        const KeyboardDefinition def = load_keymap("[[" + knob("2,5", c.tenth) + "]]");
        ASSERT_EQ(def.keys.size(), 1u);
        EXPECT_EQ(def.keys[0].row, 2);
        EXPECT_EQ(def.keys[0].col, 5);
        EXPECT_EQ(def.rowcol, (std::vector<std::pair<int, int>>{{2, 5}}));
        EXPECT_EQ(def.encoder_count, c.encoder_count);
        if (c.encoder_count == 0) {
            EXPECT_TRUE(def.encoders.empty());
            EXPECT_TRUE(def.encoderpos.empty());
            continue;
        }
        EXPECT_EQ(def.encoderpos, std::vector<int>{c.encoder_count - 1});
        // Counter-clockwise left of clockwise, right of the knob.
        ASSERT_EQ(def.encoders.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const Key& turn = def.encoders[static_cast<size_t>(i)];
            EXPECT_EQ(turn.encoder_idx, c.encoder_count - 1);
            EXPECT_EQ(turn.encoder_dir, 1 - i);
            EXPECT_FALSE(turn.row.has_value());
            EXPECT_EQ(turn.x, 1 + i);
            EXPECT_EQ(turn.y, 0);
        }
    }
}

TEST(KnobKeys, TwoKnobsAndTheProductsOwnEncodersCountTogether)
{
    const KeyboardDefinition def = load_keymap("[[" + knob("0,0", "e1") + ", {\"x\": 3}, " + knob("0,1", "e0") +
                                               "], [{\"y\": 2}, " + knob("4,0", "e") + "]]");
    EXPECT_EQ(def.encoderpos, (std::vector<int>{1, 0, 4}));
    EXPECT_EQ(def.encoder_count, 5);
    EXPECT_EQ(def.keys.size(), 2u);
    // The product's encoder key, then two turns for each knob.
    ASSERT_EQ(def.encoders.size(), 5u);
    EXPECT_EQ(def.encoders[0].encoder_idx, 4);
    EXPECT_EQ(def.encoders[1].encoder_idx, 1);
    EXPECT_EQ(def.encoders[3].encoder_idx, 0);
}

// Where the turns go: beside the knob where no key is drawn.
TEST(KnobKeys, TurnsGoWhereNoKeyIs)
{
    const struct {
        const char* what;
        std::string keymap;
        std::string labels;
        double x; // of the counter-clockwise turn; the clockwise one is one unit right
        double y;
    } cases[] = {
        {"free on the right", "[[" + knob("0,0", "e0") + "]]", "[]", 1, 0},
        {"a key on the right", "[[" + knob("0,1", "e0") + ", \"0,2\"]]", "[]", -2, 0},
        {"keys on both sides", "[[\"0,0\", " + knob("0,1", "e0") + ", \"0,2\"]]", "[]", 0.5, -1},
        {"a wide knob centres its turns", "[[\"0,0\", {\"w\": 2}, " + knob("0,1", "e0") + ", \"0,2\"]]", "[]", 1, -1},
        {"keys around but below", "[[\"0,0\", \"0,1\", \"0,2\"], [\"1,0\", " + knob("1,1", "e0") + ", \"1,2\"]]", "[]",
         0.5, 2},
        {"below and aside", "[[\"0,0\", \"0,1\", \"0,2\"], [\"1,0\", " + knob("1,1", "e0") + ", \"1,2\"], [\"2,0\"]]",
         "[]", 1.5, 2},
        {"boxed in goes under everything",
         "[[\"0,0\", \"0,1\", \"0,2\"], [\"1,0\", " + knob("1,1", "e0") + ", \"1,2\"], [\"2,0\", \"2,1\", \"2,2\"]]",
         "[]", 0.5, 3.25},
        // The other choice of the knob's own option is never drawn with it;
        // the first choice of another option is.
        {"another choice of its option does not count", "[[" + knob("0,0", "e0", "0,0") + ", \"0,1\\n\\n\\n0,1\"]]",
         "[[\"Knob\", \"a\", \"b\"]]", 1, 0},
        {"the first choice of another option counts", "[[" + knob("0,0", "e0") + ", \"0,1\\n\\n\\n0,0\"]]",
         "[[\"Option\", \"a\", \"b\"]]", -2, 0},
        // A turned key counts by its outline, not by the box around it: a
        // diamond whose box reaches into the place right of the knob, but
        // whose corners stay clear of it.
        {"a turned key near the corner",
         "[[" + knob("0,0", "e0") + "], [{\"r\": 45, \"rx\": 3.5, \"ry\": -0.5, \"x\": -0.5, \"y\": -0.5}, \"0,1\"]]",
         "[]", 1, 0},
        {"a turned key in the way",
         "[[" + knob("0,0", "e0") + "], [{\"r\": 45, \"rx\": 3.2, \"ry\": 0.5, \"x\": -0.5, \"y\": -0.5}, \"0,1\"]]",
         "[]", -2, 0},
        // Decals are never drawn.
        {"a decal does not count", "[[" + knob("0,0", "e0") + ", {\"d\": true}, \"\"]]", "[]", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyboardDefinition def = load_keymap(c.keymap, c.labels);
        ASSERT_EQ(def.encoders.size(), 2u);
        EXPECT_EQ(def.encoders[0].encoder_dir, 1);
        EXPECT_DOUBLE_EQ(def.encoders[0].x, c.x);
        EXPECT_DOUBLE_EQ(def.encoders[0].y, c.y);
        EXPECT_DOUBLE_EQ(def.encoders[1].x, c.x + 1);
        EXPECT_DOUBLE_EQ(def.encoders[1].y, c.y);
    }
}

TEST(KnobKeys, TurnsFollowTheKnobsRotationAndLayoutChoice)
{
    const KeyboardDefinition def = load_keymap(
        "[[{\"r\": 15, \"rx\": 4, \"ry\": 1}, " + knob("0,0", "e0", "0,1") + "]]", "[[\"Knob\", \"a\", \"b\"]]");
    ASSERT_EQ(def.encoders.size(), 2u);
    for (const Key& turn : def.encoders) {
        EXPECT_EQ(turn.rotation_angle, 15);
        EXPECT_EQ(turn.rotation_x, 4);
        EXPECT_EQ(turn.rotation_y, 1);
        EXPECT_EQ(turn.layout_index, 0);
        EXPECT_EQ(turn.layout_option, 1);
    }
}

// The corpus: which real definitions have knobs, and that no turn covers a
// key drawn with it.
TEST(KnobKeys, CorpusDefinitionsWithKnobs)
{
    const struct {
        const char* folder;
        int files;
        int with_knobs;
    } folders[] = {{"definitions-v3", 126, 9}, {"definitions", 116, 14}};
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.folder);
        const QStringList files =
            QDir(test::data_path(QString("corpus/") + folder.folder)).entryList({"*.json"}, QDir::Files, QDir::Name);
        int loaded = 0;
        int with_knobs = 0;
        for (const QString& file : files) {
            SCOPED_TRACE(file.toStdString());
            KeyboardDefinition def;
            try {
                def = load_definition(
                    read_definition_bytes(test::read_data(QString("corpus/") + folder.folder + "/" + file)));
            } catch (const std::exception&) {
                continue; // refused definitions are another test's
            }
            ++loaded;
            if (def.encoder_count == 0)
                continue;
            ++with_knobs;
            // A knob drawn in two layout choices has its turns in each.
            EXPECT_GE(def.encoders.size(), 2 * def.encoderpos.size());
            for (const Key& turn : def.encoders) {
                for (const Key& key : def.keys) {
                    if (key.decal || key.rotation_angle != 0 || turn.rotation_angle != 0 ||
                        (key.layout_index >= 0 && key.layout_option != 0))
                        continue;
                    const bool apart = turn.x + turn.width <= key.x + 1e-6 || key.x + key.width <= turn.x + 1e-6 ||
                                       turn.y + turn.height <= key.y + 1e-6 || key.y + key.height <= turn.y + 1e-6;
                    EXPECT_TRUE(apart) << "turn at " << turn.x << "," << turn.y << " covers key " << key.x << ","
                                       << key.y;
                }
            }
        }
        EXPECT_EQ(loaded, folder.files);
        EXPECT_EQ(with_knobs, folder.with_knobs);
    }
}

} // namespace
} // namespace kelo
