/*
 * Captures a keyboard's changeable state, reduces two captures to the parts that differ, and
 * writes such parts back. The layout members come from the document save_layout produces, and
 * writing back merges the wanted members into a fresh one and restores it before the lighting. The
 * lighting is a flat list of numbers without labels: reading and writing walk the same table of
 * systems in the same order, so a list only fits a keyboard that has the same systems present.
 */
#include "core/protocol/keyboard_snapshot.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/protocol_layout_file.h"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <string_view>

namespace kelo {

namespace {

using nlohmann::ordered_json;

// Layout-file members a snapshot keeps, with the section each belongs to.
// The others (version, uid, protocol versions) never change on one keyboard.
struct MemberSection {
    const char* member;
    KeyboardSection section;
};
// Lighting has no row, because its values sit in the snapshot's own list and are handled apart.
constexpr std::array<MemberSection, 9> MEMBER_SECTIONS{{
    {"layout", KeyboardSection::Keymap},
    {"encoder_layout", KeyboardSection::Encoders},
    {"layout_options", KeyboardSection::LayoutOptions},
    {"macro", KeyboardSection::Macros},
    {"tap_dance", KeyboardSection::TapDance},
    {"combo", KeyboardSection::Combos},
    {"key_override", KeyboardSection::KeyOverrides},
    {"settings", KeyboardSection::Settings},
    {"via_custom", KeyboardSection::CustomValues},
}};

// Members a restore always needs; the others, when left out, leave their
// part of the keyboard alone.
constexpr std::array<const char*, 3> REQUIRED_MEMBERS{"layout", "encoder_layout", "layout_options"};

// One lighting system: whether the keyboard has it, its values, and how to
// write them all back. A system whose values are written together (a colour
// with its brightness) is written whole when any of them differs.
struct LightingSystem {
    std::function<bool(const ProtocolLighting&)> present;
    // The number of values must stay the same for a system whatever they are, since write_lighting
    // cuts its slice by this length.
    std::function<std::vector<int>(const ProtocolLighting&)> values;
    // Writes the values that differ from `now`.
    std::function<void(Keyboard&, const std::vector<int>& want, const std::vector<int>& now)> write;
};

bool qmk_present(const ProtocolLighting& lighting, QmkLighting system)
{
    // A system the definition names but the firmware lacks counts as absent, so it adds no numbers
    // to the list.
    return lighting.named(system) && !lighting.missing_in_firmware(system);
}

// The setters of a system with brightness, effect, speed and colour.
struct ColouredSetters {
    void (ProtocolLighting::*brightness)(int);
    void (ProtocolLighting::*effect)(int);
    void (ProtocolLighting::*speed)(int);
    void (ProtocolLighting::*colour)(int, int, int);
};

// Values in the order brightness, effect, speed, hue, saturation. The colour
// request carries the brightness too.
void write_coloured(ProtocolLighting& lighting, const std::vector<int>& want, const std::vector<int>& now,
                    const ColouredSetters& set)
{
    // With want {120, 1, 3, 10, 255} and now {80, 1, 3, 20, 255}, effect and speed are skipped and
    // the colour setter gets (10, 255, 120). That covers the new brightness too, so the brightness
    // setter runs only when hue and saturation both match.
    if (want[1] != now[1])
        (lighting.*set.effect)(want[1]);
    if (want[2] != now[2])
        (lighting.*set.speed)(want[2]);
    if (want[3] != now[3] || want[4] != now[4])
        (lighting.*set.colour)(want[3], want[4], want[0]);
    else if (want[0] != now[0])
        (lighting.*set.brightness)(want[0]);
}

// The order of the entries is part of the format of a snapshot's lighting list: moving one would
// give stored numbers to another system. The table is built once, on first use.
const std::vector<LightingSystem>& lighting_systems()
{
    static const std::vector<LightingSystem> systems{
        {[](const ProtocolLighting& l) { return qmk_present(l, QmkLighting::Rgblight); },
         [](const ProtocolLighting& l) {
             // This order must match the indexes write_coloured uses.
             return std::vector<int>{l.underglow_brightness(), l.underglow_effect(), l.underglow_effect_speed(),
                                     l.underglow_color().first, l.underglow_color().second};
         },
         [](Keyboard& kb, const std::vector<int>& want, const std::vector<int>& now) {
             write_coloured(kb.lighting(), want, now,
                            {&ProtocolLighting::set_qmk_rgblight_brightness, &ProtocolLighting::set_qmk_rgblight_effect,
                             &ProtocolLighting::set_qmk_rgblight_effect_speed,
                             &ProtocolLighting::set_qmk_rgblight_color});
         }},
        {[](const ProtocolLighting& l) { return qmk_present(l, QmkLighting::Backlight); },
         [](const ProtocolLighting& l) {
             return std::vector<int>{l.backlight_brightness(), l.backlight_effect()};
         },
         [](Keyboard& kb, const std::vector<int>& want, const std::vector<int>& now) {
             if (want[0] != now[0])
                 kb.set_qmk_backlight_brightness(want[0]);
             if (want[1] != now[1])
                 kb.set_qmk_backlight_effect(want[1]);
         }},
        {[](const ProtocolLighting& l) { return qmk_present(l, QmkLighting::RgbMatrix); },
         [](const ProtocolLighting& l) {
             return std::vector<int>{l.rgb_matrix_brightness(), l.rgb_matrix_effect(), l.rgb_matrix_effect_speed(),
                                     l.rgb_matrix_color().first, l.rgb_matrix_color().second};
         },
         [](Keyboard& kb, const std::vector<int>& want, const std::vector<int>& now) {
             write_coloured(
                 kb.lighting(), want, now,
                 {&ProtocolLighting::set_qmk_rgb_matrix_brightness, &ProtocolLighting::set_qmk_rgb_matrix_effect,
                  &ProtocolLighting::set_qmk_rgb_matrix_effect_speed, &ProtocolLighting::set_qmk_rgb_matrix_color});
         }},
        {[](const ProtocolLighting& l) { return qmk_present(l, QmkLighting::LedMatrix); },
         [](const ProtocolLighting& l) {
             return std::vector<int>{l.led_matrix_brightness(), l.led_matrix_effect(), l.led_matrix_effect_speed()};
         },
         [](Keyboard& kb, const std::vector<int>& want, const std::vector<int>& now) {
             if (want[0] != now[0])
                 kb.lighting().set_qmk_led_matrix_brightness(want[0]);
             if (want[1] != now[1])
                 kb.lighting().set_qmk_led_matrix_effect(want[1]);
             if (want[2] != now[2])
                 kb.lighting().set_qmk_led_matrix_effect_speed(want[2]);
         }},
        {[](const ProtocolLighting& l) { return qmk_present(l, QmkLighting::Audio); },
         [](const ProtocolLighting& l) {
             return std::vector<int>{l.audio_enabled(), l.audio_clicky()};
         },
         [](Keyboard& kb, const std::vector<int>& want, const std::vector<int>& now) {
             if (want[0] != now[0])
                 kb.lighting().set_qmk_audio_enabled(want[0]);
             if (want[1] != now[1])
                 kb.lighting().set_qmk_audio_clicky(want[1]);
         }},
        {[](const ProtocolLighting& l) { return l.lighting_kelorgb(); },
         [](const ProtocolLighting& l) {
             const auto& [h, s, v] = l.rgb_hsv();
             // The writer below reads by position: 0 is the mode, 1 the speed, 2 to 4 the colour.
             return std::vector<int>{l.rgb_mode(), l.rgb_speed(), h, s, v};
         },
         // The mode request carries mode, speed and colour at once.
         [](Keyboard& kb, const std::vector<int>& want, const std::vector<int>& now) {
             // One differing value is enough to call all three setters, with the mode last.
             if (want == now)
                 return;
             kb.set_kelorgb_speed(want[1]);
             kb.set_kelorgb_color(want[2], want[3], want[4]);
             kb.set_kelorgb_mode(want[0]);
         }},
    };
    return systems;
}

// The lighting values of every system the keyboard has, one after another.
std::vector<int> lighting_values(const ProtocolLighting& lighting)
{
    std::vector<int> values;
    for (const LightingSystem& system : lighting_systems()) {
        // An absent system leaves no gap: with underglow and backlight alone the list has 5 + 2 =
        // 7 numbers, and the backlight starts at index 5.
        if (!system.present(lighting))
            continue;
        const std::vector<int> own = system.values(lighting);
        values.insert(values.end(), own.begin(), own.end());
    }
    return values;
}

void write_lighting(Keyboard& keyboard, const std::vector<int>& target)
{
    size_t at = 0;
    for (const LightingSystem& system : lighting_systems()) {
        if (!system.present(keyboard.lighting()))
            continue;
        const std::vector<int> now = system.values(keyboard.lighting());
        // A target too short for the next system ends the walk, but the systems before it are
        // already written. With 5 numbers for underglow and backlight, underglow takes all 5, then
        // 5 + 2 > 5 stops. Numbers left over at the end are ignored.
        if (at + now.size() > target.size())
            return;
        const std::vector<int> want(target.begin() + static_cast<std::ptrdiff_t>(at),
                                    target.begin() + static_cast<std::ptrdiff_t>(at + now.size()));
        at += now.size();
        system.write(keyboard, want, now);
    }
}

} // namespace

KeyboardSnapshot take_keyboard_snapshot(const Keyboard& keyboard)
{
    KeyboardSnapshot snapshot;
    const ordered_json document = parse_layout_file(save_layout(keyboard));
    for (const MemberSection& entry : MEMBER_SECTIONS) {
        // A member the saved document lacks stays out of the snapshot instead of being stored as
        // null.
        if (document.contains(entry.member))
            snapshot.members[entry.member] = document.at(entry.member);
    }
    snapshot.lighting = lighting_values(keyboard.lighting());
    return snapshot;
}

SnapshotChange snapshot_change(const KeyboardSnapshot& before, const KeyboardSnapshot& after)
{
    SnapshotChange change;
    for (const MemberSection& entry : MEMBER_SECTIONS) {
        const bool in_before = before.members.contains(entry.member);
        const bool in_after = after.members.contains(entry.member);
        if (!in_before || !in_after) {
            // A part the keyboard gained or lost is nothing to write back.
            continue;
        }
        // Members are compared and kept whole: one changed key puts the entire "layout" of both
        // sides into the change.
        if (before.members.at(entry.member) == after.members.at(entry.member))
            continue;
        change.before.members[entry.member] = before.members.at(entry.member);
        change.after.members[entry.member] = after.members.at(entry.member);
        change.sections.insert(entry.section);
    }
    // Lists of different length come from different sets of systems, so their positions can't be
    // compared; such a difference is left out, as a gained or lost member is.
    if (before.lighting != after.lighting && before.lighting.size() == after.lighting.size()) {
        change.before.lighting = before.lighting;
        change.after.lighting = after.lighting;
        change.sections.insert(KeyboardSection::Lighting);
    }
    return change;
}

void take_section(KeyboardSnapshot& base, const KeyboardSnapshot& now, KeyboardSection section)
{
    // Replaces the list whole, even by an empty one; the loop below then finds no row for this
    // section.
    if (section == KeyboardSection::Lighting)
        base.lighting = now.lighting;
    for (const MemberSection& entry : MEMBER_SECTIONS) {
        // A member missing from `now` leaves the old one in `base`. A section without a row, such
        // as Reload, changes no member.
        if (entry.section == section && now.members.contains(entry.member))
            base.members[entry.member] = now.members.at(entry.member);
    }
}

void apply_keyboard_snapshot(Keyboard& keyboard, const KeyboardSnapshot& target)
{
    if (!target.members.empty()) {
        // A restore of a document made of the copy with the target's parts
        // in: keys, encoders and options are written where they differ, the
        // parts left out are left alone.
        const ordered_json current = parse_layout_file(save_layout(keyboard));
        // `current` is kept untouched, because the settings are compared with it further down.
        ordered_json document = current;
        for (const MemberSection& entry : MEMBER_SECTIONS) {
            bool required = false;
            // Compared as string_view, since == on two C strings would compare their addresses. A
            // required member the target lacks keeps its current value, so the restore has it but
            // finds nothing to change there.
            for (const char* member : REQUIRED_MEMBERS)
                required = required || std::string_view(member) == entry.member;
            if (target.members.contains(entry.member))
                document[entry.member] = target.members.at(entry.member);
            else if (!required)
                document.erase(entry.member);
        }
        // A restore sends every setting it holds: only those that differ go.
        if (document.contains("settings")) {
            // If the copy has no settings, the empty object makes every wanted setting count as
            // differing.
            const ordered_json now = current.value("settings", ordered_json::object());
            ordered_json differing = ordered_json::object();
            for (const auto& [qsid, value] : document.at("settings").items()) {
                // With current settings {"1": 5, "2": 0} and a target of {"1": 5, "2": 1}, only
                // "2" is sent. A setting found only in the current copy isn't touched.
                if (!now.contains(qsid) || now.at(qsid) != value)
                    differing[qsid] = value;
            }
            document["settings"] = differing;
        }
        // An error here leaves the function before any lighting is written.
        restore_layout_document(keyboard, document);
    }
    if (!target.lighting.empty())
        write_lighting(keyboard, target.lighting);
}

} // namespace kelo
