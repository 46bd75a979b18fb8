#pragma once

namespace kelo {

// Default size of the main window.
inline constexpr int WINDOW_WIDTH = 1024;
inline constexpr int WINDOW_HEIGHT = 768;

// Keyboard drawing, in fractions of one key unit unless noted.
inline constexpr double KEY_SIZE_RATIO = 3.2;
inline constexpr double KEY_SPACING_RATIO = 0.2;
inline constexpr double KEY_ROUNDNESS = 0.08;
inline constexpr int KEYCODE_BTN_RATIO = 3;
inline constexpr int KEYBOARD_WIDGET_PADDING = 5; // pixels
inline constexpr double KEYBOARD_WIDGET_MASK_HEIGHT = 0.65;
inline constexpr double KEYBOARD_WIDGET_NONMASK_PADDING = 0.02;
inline constexpr double SHADOW_SIDE_PADDING = 0.1;
inline constexpr double SHADOW_TOP_PADDING = 0.05;
inline constexpr double SHADOW_BOTTOM_PADDING = 0.15;

} // namespace kelo
