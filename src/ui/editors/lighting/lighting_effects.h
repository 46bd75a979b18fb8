/*
 * Holds two constant tables of lighting effects that fill the effect lists of the lighting
 * handlers. The rgblight table is addressed by position: the list index is sent as the effect
 * number. The KeloRGB table carries explicit ids, because its handler lists only the effects the
 * keyboard supports, so list index and id can differ.
 */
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

// Order is part of the data: inserting or moving an entry changes the number sent for those after
// it. "Rainbow Mood 1" is at index 6, so selecting it sends 6 and hides the colour row.
inline constexpr std::array<QmkRgblightEffect, 37> QMK_RGBLIGHT_EFFECTS = {{
    {"All Off", false},        {"Solid Color", true},     {"Breathing 1", true},     {"Breathing 2", true},
    {"Breathing 3", true},     {"Breathing 4", true},     {"Rainbow Mood 1", false}, {"Rainbow Mood 2", false},
    {"Rainbow Mood 3", false}, {"Rainbow Swirl 1", false}, {"Rainbow Swirl 2", false}, {"Rainbow Swirl 3", false},
    {"Rainbow Swirl 4", false}, {"Rainbow Swirl 5", false}, {"Rainbow Swirl 6", false}, {"Snake 1", true},
    {"Snake 2", true},         {"Snake 3", true},         {"Snake 4", true},         {"Snake 5", true},
    {"Snake 6", true},         {"Knight 1", true},        {"Knight 2", true},        {"Knight 3", true},
    {"Christmas", true},       {"Gradient 1", true},      {"Gradient 2", true},      {"Gradient 3", true},
    {"Gradient 4", true},      {"Gradient 5", true},      {"Gradient 6", true},      {"Gradient 7", true},
    {"Gradient 8", true},      {"Gradient 9", true},      {"Gradient 10", true},     {"RGB Test", true},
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

} // namespace kelo
