#include "cli/dump_sections.h"

#include <algorithm>

namespace kelo::cli {

namespace {

using Json = nlohmann::ordered_json;

std::vector<DumpSection>& registry()
{
    static std::vector<DumpSection> sections;
    return sections;
}

Json keycode(const std::map<KeymapKey, QString>& map, const KeymapKey& key)
{
    const auto found = map.find(key);
    return found == map.end() ? Json(nullptr) : Json(found->second.toStdString());
}

// One list per layer of one list per row; null where the layout names no key.
Json keymap_section(const Keyboard& keyboard)
{
    Json layers = Json::array();
    for (int layer = 0; layer < keyboard.layers; ++layer) {
        Json rows = Json::array();
        for (int row = 0; row < keyboard.rows; ++row) {
            Json cols = Json::array();
            for (int col = 0; col < keyboard.cols; ++col) {
                cols.push_back(keycode(keyboard.layout, {layer, row, col}));
            }
            rows.push_back(std::move(cols));
        }
        layers.push_back(std::move(rows));
    }
    return layers;
}

// One list per layer of [clockwise, counter-clockwise] per encoder number;
// null where the keyboard reported nothing for a direction.
Json encoders_section(const Keyboard& keyboard)
{
    Json layers = Json::array();
    for (int layer = 0; layer < keyboard.layers; ++layer) {
        Json encoders = Json::array();
        for (int encoder = 0; encoder < keyboard.encoder_count; ++encoder) {
            encoders.push_back(Json::array({keycode(keyboard.encoder_layout, {layer, encoder, 0}),
                                            keycode(keyboard.encoder_layout, {layer, encoder, 1})}));
        }
        layers.push_back(std::move(encoders));
    }
    return layers;
}

Json keyboard_id_section(const Keyboard& keyboard)
{
    return keyboard.keyboard_id ? Json(*keyboard.keyboard_id) : Json(-1);
}

} // namespace

DumpSectionRegistrar::DumpSectionRegistrar(int order, const char* name, Json (*build)(const Keyboard&))
{
    registry().push_back({order, name, build});
}

std::vector<DumpSection> dump_sections()
{
    std::vector<DumpSection> sections = registry();
    std::stable_sort(sections.begin(), sections.end(),
                     [](const DumpSection& a, const DumpSection& b) { return a.order < b.order; });
    return sections;
}

Json dump_keyboard(const Keyboard& keyboard)
{
    Json dump = Json::object();
    for (const DumpSection& section : dump_sections()) {
        dump[section.name] = section.build(keyboard);
    }
    return dump;
}

KELO_DUMP_SECTION(via_protocol, 10, "via_protocol", [](const Keyboard& k) { return Json(k.via_protocol); });
KELO_DUMP_SECTION(kelo_protocol, 20, "kelo_protocol", [](const Keyboard& k) { return Json(k.kelo_protocol); });
KELO_DUMP_SECTION(keyboard_id, 30, "keyboard_id", keyboard_id_section);
KELO_DUMP_SECTION(layers, 40, "layers", [](const Keyboard& k) { return Json(k.layers); });
KELO_DUMP_SECTION(rows, 50, "rows", [](const Keyboard& k) { return Json(k.rows); });
KELO_DUMP_SECTION(cols, 60, "cols", [](const Keyboard& k) { return Json(k.cols); });
KELO_DUMP_SECTION(keymap, 70, "keymap", keymap_section);
KELO_DUMP_SECTION(encoders, 80, "encoders", encoders_section);
KELO_DUMP_SECTION(layout_options, 90, "layout_options", [](const Keyboard& k) { return Json(k.layout_options); });

} // namespace kelo::cli
