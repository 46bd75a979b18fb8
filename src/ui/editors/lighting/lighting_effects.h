#pragma once

#include <array>

namespace kelo {

// One QMK rgblight effect: its name, and whether it takes its colour from
// the colour row. Its place in QMK_RGBLIGHT_EFFECTS is its number on the
// wire.
struct QmkRgblightEffect {
    const char* name;
    // Decides whether the handler shows the colour row while this effect is selected.
    bool color_picker;
};

inline constexpr std::array<QmkRgblightEffect, 37> QMK_RGBLIGHT_EFFECTS = {{
    {"All Off", false},         {"Solid Color", true},      {"Breathing 1", true},      {"Breathing 2", true},
    {"Breathing 3", true},      {"Breathing 4", true},      {"Rainbow Mood 1", false},  {"Rainbow Mood 2", false},
    {"Rainbow Mood 3", false},  {"Rainbow Swirl 1", false}, {"Rainbow Swirl 2", false}, {"Rainbow Swirl 3", false},
    {"Rainbow Swirl 4", false}, {"Rainbow Swirl 5", false}, {"Rainbow Swirl 6", false}, {"Snake 1", true},
    {"Snake 2", true},          {"Snake 3", true},          {"Snake 4", true},          {"Snake 5", true},
    {"Snake 6", true},          {"Knight 1", true},         {"Knight 2", true},         {"Knight 3", true},
    {"Christmas", true},        {"Gradient 1", true},       {"Gradient 2", true},       {"Gradient 3", true},
    {"Gradient 4", true},       {"Gradient 5", true},       {"Gradient 6", true},       {"Gradient 7", true},
    {"Gradient 8", true},       {"Gradient 9", true},       {"Gradient 10", true},      {"RGB Test", true},
    {"Alternating", true},
}};

// One KeloRGB effect the editor can name: the effect id on the wire and its
// name.
struct KeloRGBEffect {
    // Compared with the keyboard's supported effects and its current mode, and sent when the user
    // picks the entry.
    int id;
    const char* name;
};

// A keyboard supporting only ids 0, 2 and 6 gets a list of three, where index 2 sends id 6.
// Entries appear in table order. Keep the array size equal to the number of entries: a missing one
// would be filled with id 0 and a null name.
inline constexpr std::array<KeloRGBEffect, 45> KELORGB_EFFECTS = {{
    {0, "Disable"},
    {1, "Direct Control"},
    {2, "Solid Color"},
    {3, "Alphas Mods"},
    {4, "Gradient Up Down"},
    {5, "Gradient Left Right"},
    {6, "Breathing"},
    {7, "Band Sat"},
    {8, "Band Val"},
    {9, "Band Pinwheel Sat"},
    {10, "Band Pinwheel Val"},
    {11, "Band Spiral Sat"},
    {12, "Band Spiral Val"},
    {13, "Cycle All"},
    {14, "Cycle Left Right"},
    {15, "Cycle Up Down"},
    {16, "Rainbow Moving Chevron"},
    {17, "Cycle Out In"},
    {18, "Cycle Out In Dual"},
    {19, "Cycle Pinwheel"},
    {20, "Cycle Spiral"},
    {21, "Dual Beacon"},
    {22, "Rainbow Beacon"},
    {23, "Rainbow Pinwheels"},
    {24, "Raindrops"},
    {25, "Jellybean Raindrops"},
    {26, "Hue Breathing"},
    {27, "Hue Pendulum"},
    {28, "Hue Wave"},
    {29, "Typing Heatmap"},
    {30, "Digital Rain"},
    {31, "Solid Reactive Simple"},
    {32, "Solid Reactive"},
    {33, "Solid Reactive Wide"},
    {34, "Solid Reactive Multiwide"},
    {35, "Solid Reactive Cross"},
    {36, "Solid Reactive Multicross"},
    {37, "Solid Reactive Nexus"},
    {38, "Solid Reactive Multinexus"},
    {39, "Splash"},
    {40, "Multisplash"},
    {41, "Solid Splash"},
    {42, "Solid Multisplash"},
    {43, "Pixel Rain"},
    {44, "Pixel Fractal"},
}};

// QMK's RGB matrix effects in the order of its effect list; the firmware
// numbers the effects it was built with from 1 in this order (0 is off), so
// a keyboard built with all of them has these numbers. One built with fewer
// numbers its own; past the list an effect is shown by its number.
inline constexpr std::array<const char*, 50> QMK_RGB_MATRIX_EFFECTS = {{
    "Off",
    "Solid Color",
    "Alphas Mods",
    "Gradient Up Down",
    "Gradient Left Right",
    "Breathing",
    "Band Sat",
    "Band Val",
    "Band Pinwheel Sat",
    "Band Pinwheel Val",
    "Band Spiral Sat",
    "Band Spiral Val",
    "Cycle All",
    "Cycle Left Right",
    "Cycle Up Down",
    "Rainbow Moving Chevron",
    "Cycle Out In",
    "Cycle Out In Dual",
    "Cycle Pinwheel",
    "Cycle Spiral",
    "Dual Beacon",
    "Rainbow Beacon",
    "Rainbow Pinwheels",
    "Flower Blooming",
    "Raindrops",
    "Jellybean Raindrops",
    "Hue Breathing",
    "Hue Pendulum",
    "Hue Wave",
    "Pixel Fractal",
    "Pixel Flow",
    "Pixel Rain",
    "Typing Heatmap",
    "Digital Rain",
    "Solid Reactive Simple",
    "Solid Reactive",
    "Solid Reactive Wide",
    "Solid Reactive Multiwide",
    "Solid Reactive Cross",
    "Solid Reactive Multicross",
    "Solid Reactive Nexus",
    "Solid Reactive Multinexus",
    "Splash",
    "Multisplash",
    "Solid Splash",
    "Solid Multisplash",
    "Starlight",
    "Starlight Dual Hue",
    "Starlight Dual Sat",
    "Riverflow",
}};

// QMK's LED matrix (one colour) effects, numbered as the RGB matrix's are.
inline constexpr std::array<const char*, 22> QMK_LED_MATRIX_EFFECTS = {{
    "Off",
    "Solid",
    "Alphas Mods",
    "Breathing",
    "Band",
    "Band Pinwheel",
    "Band Spiral",
    "Cycle Left Right",
    "Cycle Up Down",
    "Cycle Out In",
    "Dual Beacon",
    "Solid Reactive Simple",
    "Solid Reactive Wide",
    "Solid Reactive Multiwide",
    "Solid Reactive Cross",
    "Solid Reactive Multicross",
    "Solid Reactive Nexus",
    "Solid Reactive Multinexus",
    "Solid Splash",
    "Solid Multisplash",
    "Wave Left Right",
    "Wave Up Down",
}};

} // namespace kelo
