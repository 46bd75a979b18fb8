// VIA's v3 definitions: the layout as in v2, lighting from the stock menus.

#include "core/definition/definition_document.h"
#include "core/definition/definition_lighting.h"
#include "core/definition/keyboard_definition.h"
#include "core/keycodes/keycode_registry.h"
#include "core/protocol/dummy_keyboard.h"
#include "core/util/error.h"

#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kelo {
namespace {

using nlohmann::ordered_json;

LightingSystems lighting_of(const char* text)
{
    return definition_lighting(ordered_json::parse(text));
}

LightingSystems systems(bool rgblight, bool backlight, bool rgb_matrix, bool kelorgb = false)
{
    return {rgblight, backlight, rgb_matrix, kelorgb, true};
}

LightingSystems with_led_matrix(LightingSystems systems)
{
    systems.led_matrix = true;
    return systems;
}

LightingSystems with_audio(LightingSystems systems)
{
    systems.audio = true;
    return systems;
}

TEST(DefinitionLighting, ComesFromTheLightingMemberOrTheStockMenus)
{
    const struct {
        const char* document;
        LightingSystems expected;
    } cases[] = {
        {R"({"lighting": "qmk_backlight_rgblight"})", systems(true, true, false)},
        {R"({"lighting": "kelorgb"})", systems(false, false, false, true)},
        // v2 knows no RGB matrix; an object extends nothing here.
        {R"({"lighting": "qmk_rgb_matrix"})", systems(false, false, false)},
        {R"({"lighting": {"extends": "qmk_rgblight"}})", systems(false, false, false)},
        {R"({"menus": ["qmk_rgblight"]})", systems(true, false, false)},
        {R"({"menus": ["qmk_backlight"]})", systems(false, true, false)},
        {R"({"menus": ["qmk_backlight_rgblight"]})", systems(true, true, false)},
        {R"({"menus": ["qmk_rgb_matrix", {"label": "Lighting", "content": []}]})", systems(false, false, true)},
        {R"({"menus": ["qmk_backlight", "qmk_rgblight", "qmk_audio"]})", with_audio(systems(true, true, false))},
        {R"({"menus": ["qmk_led_matrix"]})", with_led_matrix(systems(false, false, false))},
        {R"({"menus": ["qmk_rgb_matrix", "qmk_led_matrix", "qmk_audio"]})",
         with_audio(with_led_matrix(systems(false, false, true)))},
        // v2 names neither.
        {R"({"lighting": "qmk_led_matrix"})", systems(false, false, false)},
        {R"({"menus": [{"label": "Lighting", "content": []}]})", systems(false, false, false)},
        {R"({"menus": []})", systems(false, false, false)},
        // "lighting" wins over menus; a document naming neither names nothing.
        {R"({"lighting": "qmk_backlight", "menus": ["qmk_rgb_matrix"]})", systems(false, true, false)},
        {R"({"name": "x"})", LightingSystems{}},
        {R"({"menus": "qmk_rgblight"})", LightingSystems{}},
        {R"([1, 2])", LightingSystems{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lighting_of(c.document), c.expected) << c.document;
    }
}

TEST(DefinitionLighting, NamesTheKeyboardSpecificMenus)
{
    EXPECT_EQ(keyboard_specific_menus(ordered_json::parse(
                  R"({"menus": ["qmk_rgblight", {"label": "Indicators"}, {"content": []}, {"label": "System"}]})")),
              (QStringList{"Indicators", "(no label)", "System"}));
    EXPECT_TRUE(keyboard_specific_menus(ordered_json::parse(R"({"menus": ["qmk_rgb_matrix"]})")).isEmpty());
}

ordered_json corpus_document(const QString& folder, const QString& file)
{
    return read_definition_bytes(test::read_data("corpus/" + folder + "/" + file));
}

// Every v3 definition of the corpus loads, as a definition and as the
// offline keyboard, with its matrix keys inside its matrix.
TEST(ViaV3Definitions, AllCorpusDefinitionsLoad)
{
    const QStringList files =
        QDir(test::data_path("corpus/definitions-v3")).entryList({"*.json"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 126);
    int with_lighting = 0;
    int with_rgb_matrix = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Each file is opened as the first keyboard of a fresh program would be.
        reset_keycode_registry();
        const ordered_json document = corpus_document("definitions-v3", file);
        const KeyboardDefinition definition = load_definition(document);
        EXPECT_FALSE(definition.keys.empty());
        for (const Key& key : definition.keys) {
            EXPECT_LT(*key.row, definition.rows);
            EXPECT_LT(*key.col, definition.cols);
        }

        const LightingSystems lighting = definition_lighting(document);
        if (lighting.rgblight || lighting.backlight || lighting.rgb_matrix || lighting.led_matrix || lighting.audio) {
            ++with_lighting;
        }
        with_rgb_matrix += lighting.rgb_matrix ? 1 : 0;

        DummyKeyboard offline;
        try {
            offline.reload(document);
        } catch (const Error& e) {
            // The offline keyboard numbers keycodes in the older generation,
            // which holds 16 custom keycodes: a definition with more is
            // refused by name, never half-opened.
            EXPECT_GT(document.value("customKeycodes", ordered_json::array()).size(), 16u);
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("unable to resolve qmk_id=USER")))
                << e.message().toStdString();
            continue;
        }
        EXPECT_EQ(offline.lighting().lighting_qmk_rgblight(), lighting.rgblight);
        EXPECT_EQ(offline.lighting().lighting_qmk_backlight(), lighting.backlight);
        EXPECT_EQ(offline.lighting().lighting_qmk_rgb_matrix(), lighting.rgb_matrix);
        EXPECT_EQ(offline.lighting().lighting_qmk_led_matrix(), lighting.led_matrix);
        EXPECT_EQ(offline.lighting().lighting_qmk_audio(), lighting.audio);
    }
    // 59 of them name stock lighting menus, 13 the RGB matrix; none names
    // the LED matrix or audio.
    EXPECT_EQ(with_lighting, 59);
    EXPECT_EQ(with_rgb_matrix, 13);
}

// Where a keyboard is in the corpus in both forms, both classify alike;
// lighting agrees where the v2 form names one of the stock systems.
TEST(ViaV3Definitions, ClassifyLikeTheirV2Counterparts)
{
    const QStringList files =
        QDir(test::data_path("corpus/definitions-v3")).entryList({"*.json"}, QDir::Files, QDir::Name);
    int pairs = 0;
    for (const QString& file : files) {
        if (!QFile::exists(test::data_path("corpus/definitions/" + file))) {
            continue;
        }
        SCOPED_TRACE(file.toStdString());
        ++pairs;
        const ordered_json v2_document = corpus_document("definitions", file);
        const ordered_json v3_document = corpus_document("definitions-v3", file);
        const KeyboardDefinition v2 = load_definition(v2_document);
        const KeyboardDefinition v3 = load_definition(v3_document);
        EXPECT_EQ(v3.rows, v2.rows);
        EXPECT_EQ(v3.cols, v2.cols);
        EXPECT_EQ(v3.rowcol, v2.rowcol);
        EXPECT_EQ(v3.encoderpos, v2.encoderpos);
        EXPECT_EQ(v3.layout_labels, v2.layout_labels);
        ASSERT_EQ(v3.keys.size(), v2.keys.size());
        for (size_t i = 0; i < v2.keys.size(); ++i) {
            EXPECT_EQ(v3.keys[i].row, v2.keys[i].row);
            EXPECT_EQ(v3.keys[i].col, v2.keys[i].col);
            EXPECT_EQ(v3.keys[i].layout_index, v2.keys[i].layout_index);
            EXPECT_EQ(v3.keys[i].layout_option, v2.keys[i].layout_option);
            EXPECT_EQ(v3.keys[i].x, v2.keys[i].x);
            EXPECT_EQ(v3.keys[i].y, v2.keys[i].y);
        }
        const LightingSystems v2_lighting = definition_lighting(v2_document);
        if (v2_lighting.rgblight || v2_lighting.backlight) {
            EXPECT_EQ(definition_lighting(v3_document), v2_lighting);
        }
    }
    EXPECT_EQ(pairs, 9);
}

} // namespace
} // namespace kelo
