/*
 * Builds the menu of whole-layer tools and words the question asked before a plan is written.
 * Nothing here writes to a keyboard: choosing an entry hands `run` a closure with the layer
 * numbers bound in, and the plan is worked out only when that closure is given a keyboard. The
 * preview then needs nothing but the finished plan.
 */
#include "ui/editors/keymap/layer_menu.h"

#include <QCoreApplication>
#include <QMenu>

namespace kelo {

namespace {

QString tr_layers(const char* text)
{
    return QCoreApplication::translate("LayerMenu", text);
}

// The sentence for one or for many, with the number in it.
QString counted(int n, const char* one, const char* many)
{
    // Zero takes the plural: "0 keys will change on the keyboard."
    return tr_layers(n == 1 ? one : many).arg(n);
}

// A submenu naming every other layer; choosing one runs make(layer, other).
void add_target_menu(QMenu& menu, const QString& title, int layer, int layers,
                     const std::function<LayerPlan(const Keyboard&, int, int)>& make,
                     const std::function<void(const LayerTool&)>& run)
{
    QMenu* targets = menu.addMenu(title);
    for (int other = 0; other < layers; ++other) {
        if (other == layer)
            continue;
        QAction* action = targets->addAction(tr_layers("Layer %1").arg(other));
        // The callbacks are captured by copy because the menu outlives this call and the caller's
        // references may not. With the menu as context, the connections end when it is destroyed.
        QObject::connect(action, &QAction::triggered, &menu, [make, run, layer, other] {
            run([make, layer, other](const Keyboard& keyboard) { return make(keyboard, layer, other); });
        });
    }
}

} // namespace

void fill_layer_menu(QMenu& menu, int layer, int layers, const std::function<void(const LayerTool&)>& run)
{
    add_target_menu(menu, tr_layers("&Copy layer %1 to").arg(layer), layer, layers, plan_layer_copy, run);
    add_target_menu(menu, tr_layers("&Swap layer %1 with").arg(layer), layer, layers, plan_layer_swap, run);
    add_target_menu(menu, tr_layers("&Move layer %1 to").arg(layer), layer, layers, plan_layer_move, run);
    menu.addSeparator();
    for (const QString& fill : {QStringLiteral("KC_TRNS"), QStringLiteral("KC_NO")}) {
        QAction* action = menu.addAction(tr_layers("C&lear layer %1 to %2").arg(layer).arg(fill));
        QObject::connect(action, &QAction::triggered, &menu, [run, layer, fill] {
            run([layer, fill](const Keyboard& keyboard) { return plan_layer_clear(keyboard, layer, fill); });
        });
    }
}

QString layer_plan_preview(const LayerPlan& plan)
{
    QString description = plan.description;
    // Indexing an empty string would be out of range.
    if (!description.isEmpty())
        description[0] = description[0].toUpper();
    QString text =
        tr_layers("%1?").arg(description) + QStringLiteral("\n\n") +
        counted(plan.key_changes(), "%1 key will change on the keyboard.", "%1 keys will change on the keyboard.");
    // Two tap dances and one combo give 3 and a sentence of their own; at 0 that sentence is left
    // out, whereas the renumbering sentence is added even for 0.
    const int entries = static_cast<int>(plan.tap_dance.size() + plan.combos.size() + plan.key_overrides.size());
    if (entries > 0)
        text += QLatin1Char(' ') + counted(entries, "So will %1 tap dance, combo or key override entry.",
                                           "So will %1 tap dance, combo and key override entries.");
    if (plan.macros)
        text += QLatin1Char(' ') + tr_layers("So will the macros.");
    text += QLatin1Char(' ') + counted(plan.renumbered, "%1 reference to a layer will be renumbered.",
                                       "%1 references to layers will be renumbered.");
    return text;
}

} // namespace kelo
