// kelo-cli layer: copies, swaps, moves or clears whole layers, renumbering
// the keys that point at a layer that changes place.

#include "cli/command.h"
#include "cli/keyboard_session.h"
#include "core/protocol/layer_tools.h"
#include "core/util/error.h"

namespace kelo::cli {

namespace {

// Turns one word of the command line into a layer number and throws for anything else: "x" leaves
// ok false, while "-1" and "256" parse but fall outside the range. Whether the keyboard has such a
// layer is not decided here.
int layer_argument(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 255)
        throw Error(QStringLiteral("a layer is a number from 0 to 255, got '%1'").arg(text));
    return value;
}

// Builds a LayerPlan, prints it and only then applies that same plan, so what --dry-run lists is
// what a real run would go on to write.
int run_layer(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    KeyboardSession session(arguments);
    const bool dry_run = arguments.has("dry-run");
    const std::optional<QString> fill = arguments.value("to");
    // value(0) gives an empty string when no word was given; that matches no action and ends in
    // the usage line, where args[0] would be out of range.
    const QString action = args.value(0);
    const bool clear = action == QLatin1String("clear");
    const bool two_layers =
        action == QLatin1String("copy") || action == QLatin1String("swap") || action == QLatin1String("move");
    // The action itself counts as a word: "clear 2" has two, "copy 1 2" has three. --to is refused
    // with anything but clear. Passing this test is what makes args[1], and args[2] for the
    // two-layer actions, valid to index below.
    if ((!clear && !two_layers) || args.size() != (clear ? 2 : 3) || (fill && !clear)) {
        err << usage_line("layer") << '\n';
        return 2;
    }
    const int first = layer_argument(args[1]);
    // clear has no second layer; the 0 only fills the variable and is not handed to
    // plan_layer_clear.
    const int second = clear ? 0 : layer_argument(args[2]);

    Keyboard& keyboard = session.keyboard();
    LayerPlan plan;
    if (clear)
        plan = plan_layer_clear(keyboard, first, fill.value_or(QStringLiteral("KC_TRNS")));
    else if (action == QLatin1String("copy"))
        plan = plan_layer_copy(keyboard, first, second);
    else if (action == QLatin1String("swap"))
        plan = plan_layer_swap(keyboard, first, second);
    else
        plan = plan_layer_move(keyboard, first, second);

    out << plan.description << ": " << plan.key_changes() << (plan.key_changes() == 1 ? " key" : " keys")
        << " to change, " << plan.renumbered << (plan.renumbered == 1 ? " reference" : " references") << " renumbered"
        << (dry_run ? " (nothing written)" : "") << '\n';
    for (const QString& line : plan.change_lines())
        out << "  " << line << '\n';
    // Returning here keeps a run with nothing to write from setting up the unlock form at all.
    if (dry_run || plan.empty())
        return 0;
    // The form has to outlive apply_layer_plan, so that an unlock requested during the writes is
    // put to the user on the console.
    ScopedUnlockForm form(std::make_shared<ConsoleUnlockForm>(out));
    apply_layer_plan(keyboard, plan);
    return 0;
}

} // namespace

KELO_CLI_COMMAND_WITH_DETAILS(layer, "layer",
                              KELO_KEYBOARD_OPTIONS
                              " [--dry-run] (copy FROM TO | swap A B | move FROM TO | clear N [--to KC_TRNS|KC_NO])",
                              "copies, swaps, moves or clears a whole layer",
                              "  copy FROM TO   puts layer FROM's keys and encoders on layer TO\n"
                              "  swap A B       exchanges two layers\n"
                              "  move FROM TO   moves a layer; the layers between shift by one\n"
                              "  clear N        sets every key of layer N to KC_TRNS, or to KC_NO with --to KC_NO\n"
                              "Swap and move renumber every layer key that points at a layer that changes\n"
                              "place (keymap, encoders, tap dance, combos, key overrides, macros); a move a\n"
                              "key cannot follow is refused before anything is written. --dry-run lists the\n"
                              "changes and writes nothing.",
                              with_keyboard_options({{"dry-run"}, {"to", "KC_TRNS|KC_NO"}}), run_layer);

} // namespace kelo::cli
