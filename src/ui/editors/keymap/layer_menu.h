#pragma once

#include "core/protocol/layer_tools.h"

#include <QString>

#include <functional>

class QMenu;

namespace kelo {

// One whole-layer tool as the menu offers it: it works out its plan from the
// keyboard as it stands when chosen.
using LayerTool = std::function<LayerPlan(const Keyboard&)>;

// Fills `menu` with the tools for `layer` of a keyboard with `layers` layers:
// copy to, swap with and move to another layer (a submenu each), and clear to
// KC_TRNS or KC_NO. `run` receives the tool the user chose.
void fill_layer_menu(QMenu& menu, int layer, int layers, const std::function<void(const LayerTool&)>& run);

// The question asked before a plan is written: what it does, how many keys
// change on the keyboard and how many references to layers are renumbered.
QString layer_plan_preview(const LayerPlan& plan);

} // namespace kelo
