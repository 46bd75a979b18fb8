/*
 * Gives the expression evaluator its vocabulary: which names and functions exist, and the number
 * each one yields. decode passes the object itself as the scope, so evaluation comes back through
 * name_value for a bare name, and through function_arity and then call for a function. The
 * function table and the name set hold constant names, not numbers; each number is looked up in
 * the registry when it is used. The function table is shared by all evaluators, while the name set
 * belongs to one registry and is cached with it.
 */
#include "core/keycodes/any_keycode.h"

#include "core/keycodes/keycode_registry.h"
#include "core/keycodes/keycode_tables.h"

#include <array>

namespace kelo {

namespace {

// How a function's arguments are laid out in the number. arity_of and call both switch on it, so a
// new form needs a look at both. LayerTapFixed has no row in FUNCTIONS; functions() creates its
// entries.
enum class Form { Wrap, LayerTap, LayerTapFixed, To, Layer, LayerMod, OneShotMod, ModTap, ModTapFixed, TapDance };

struct FunctionDef {
    const char* name;
    Form form;
    std::array<const char*, 4> constants{}; // ORed together: QK_ modifiers, MOD_ modifiers or a layer base
};

// Rows without constants leave all four slots null; for those forms call names the base constant
// itself.
constexpr FunctionDef FUNCTIONS[] = {
    {"LCTL", Form::Wrap, {"QK_LCTL"}},
    {"LSFT", Form::Wrap, {"QK_LSFT"}},
    {"LALT", Form::Wrap, {"QK_LALT"}},
    {"LGUI", Form::Wrap, {"QK_LGUI"}},
    {"RCTL", Form::Wrap, {"QK_RCTL"}},
    {"RSFT", Form::Wrap, {"QK_RSFT"}},
    {"RALT", Form::Wrap, {"QK_RALT"}},
    {"RGUI", Form::Wrap, {"QK_RGUI"}},
    {"C_S", Form::Wrap, {"QK_LCTL", "QK_LSFT"}},
    {"MEH", Form::Wrap, {"QK_LCTL", "QK_LSFT", "QK_LALT"}},
    {"HYPR", Form::Wrap, {"QK_LCTL", "QK_LSFT", "QK_LALT", "QK_LGUI"}},
    {"LCAG", Form::Wrap, {"QK_LCTL", "QK_LALT", "QK_LGUI"}},
    {"SGUI", Form::Wrap, {"QK_LGUI", "QK_LSFT"}},
    {"LCA", Form::Wrap, {"QK_LCTL", "QK_LALT"}},
    {"LSA", Form::Wrap, {"QK_LSFT", "QK_LALT"}},
    {"RSA", Form::Wrap, {"QK_RSFT", "QK_RALT"}},
    {"RCS", Form::Wrap, {"QK_RCTL", "QK_RSFT"}},
    {"LCG", Form::Wrap, {"QK_LCTL", "QK_LGUI"}},
    {"RCG", Form::Wrap, {"QK_RCTL", "QK_RGUI"}},

    {"LT", Form::LayerTap},
    {"TO", Form::To},
    {"MO", Form::Layer, {"QK_MOMENTARY"}},
    {"DF", Form::Layer, {"QK_DEF_LAYER"}},
    {"TG", Form::Layer, {"QK_TOGGLE_LAYER"}},
    {"OSL", Form::Layer, {"QK_ONE_SHOT_LAYER"}},
    {"TT", Form::Layer, {"QK_LAYER_TAP_TOGGLE"}},
    {"LM", Form::LayerMod},
    {"OSM", Form::OneShotMod},
    {"MT", Form::ModTap},
    {"TD", Form::TapDance},

    {"LCTL_T", Form::ModTapFixed, {"MOD_LCTL"}},
    {"RCTL_T", Form::ModTapFixed, {"MOD_RCTL"}},
    {"LSFT_T", Form::ModTapFixed, {"MOD_LSFT"}},
    {"RSFT_T", Form::ModTapFixed, {"MOD_RSFT"}},
    {"LALT_T", Form::ModTapFixed, {"MOD_LALT"}},
    {"RALT_T", Form::ModTapFixed, {"MOD_RALT"}},
    {"LGUI_T", Form::ModTapFixed, {"MOD_LGUI"}},
    {"RGUI_T", Form::ModTapFixed, {"MOD_RGUI"}},
    {"C_S_T", Form::ModTapFixed, {"MOD_LCTL", "MOD_LSFT"}},
    {"MEH_T", Form::ModTapFixed, {"MOD_LCTL", "MOD_LSFT", "MOD_LALT"}},
    {"HYPR_T", Form::ModTapFixed, {"MOD_LCTL", "MOD_LSFT", "MOD_LALT", "MOD_LGUI"}},
    {"LCAG_T", Form::ModTapFixed, {"MOD_LCTL", "MOD_LALT", "MOD_LGUI"}},
    {"RCAG_T", Form::ModTapFixed, {"MOD_RCTL", "MOD_RALT", "MOD_RGUI"}},
    {"SGUI_T", Form::ModTapFixed, {"MOD_LGUI", "MOD_LSFT"}},
    {"LCA_T", Form::ModTapFixed, {"MOD_LCTL", "MOD_LALT"}},
    {"LSA_T", Form::ModTapFixed, {"MOD_LSFT", "MOD_LALT"}},
    {"RSA_T", Form::ModTapFixed, {"MOD_RSFT", "MOD_RALT"}},
    {"RCS_T", Form::ModTapFixed, {"MOD_RCTL", "MOD_RSFT"}},
    {"LCG_T", Form::ModTapFixed, {"MOD_LCTL", "MOD_LGUI"}},
    {"RCG_T", Form::ModTapFixed, {"MOD_RCTL", "MOD_RGUI"}},
};

// Further names of the functions above.
constexpr std::pair<const char*, const char*> FUNCTION_ALIASES[] = {
    {"LOPT", "LALT"},     {"LCMD", "LGUI"},     {"LWIN", "LGUI"},     {"ALGR", "RALT"},     {"ROPT", "RALT"},
    {"RCMD", "RGUI"},     {"RWIN", "RGUI"},     {"SCMD", "SGUI"},     {"SWIN", "SGUI"},     {"LSG", "SGUI"},
    {"SAGR", "RSA"},      {"C", "LCTL"},        {"S", "LSFT"},        {"A", "LALT"},        {"G", "LGUI"},
    {"CTL_T", "LCTL_T"},  {"SFT_T", "LSFT_T"},  {"LOPT_T", "LALT_T"}, {"ALT_T", "LALT_T"},  {"OPT_T", "LALT_T"},
    {"ROPT_T", "RALT_T"}, {"ALGR_T", "RALT_T"}, {"LCMD_T", "LGUI_T"}, {"LWIN_T", "LGUI_T"}, {"GUI_T", "LGUI_T"},
    {"CMD_T", "LGUI_T"},  {"WIN_T", "LGUI_T"},  {"RCMD_T", "RGUI_T"}, {"RWIN_T", "RGUI_T"}, {"SCMD_T", "SGUI_T"},
    {"SWIN_T", "SGUI_T"}, {"LSG_T", "SGUI_T"},  {"SAGR_T", "RSA_T"},  {"ALL_T", "HYPR_T"},
};

// prepare_names maps each of these to itself, so MOD_LCTL can stand alone as an argument and still
// gets its number from the registry.
constexpr const char* MOD_CONSTANTS[] = {"MOD_LCTL", "MOD_LSFT", "MOD_LALT", "MOD_LGUI", "MOD_RCTL",
                                         "MOD_RSFT", "MOD_RALT", "MOD_RGUI", "MOD_MEH",  "MOD_HYPR"};

// The table entry built from a FunctionDef: null slots dropped and the argument count worked out.
struct Function {
    Form form;
    int arity;
    QStringList constants;
    int layer = 0; // for LT0 ... LT15
};

// A form that reads args[1] in call must be listed here. The evaluator checks the argument count
// against this value, and call indexes its arguments without a check.
int arity_of(Form form)
{
    switch (form) {
    case Form::LayerTap:
    case Form::LayerMod:
    case Form::ModTap:
        return 2;
    default:
        return 1;
    }
}

Function function_from(const FunctionDef& def)
{
    Function f{def.form, arity_of(def.form), {}};
    for (const char* c : def.constants) {
        // Unused slots of the fixed-size array are null and must not become names to resolve.
        if (c != nullptr)
            f.constants.append(QLatin1String(c));
    }
    return f;
}

// Built on first use and then shared. It holds no numbers, so one table serves every generation.
const QHash<QString, Function>& functions()
{
    static const QHash<QString, Function> table = [] {
        QHash<QString, Function> t;
        for (const FunctionDef& def : FUNCTIONS)
            t.insert(QLatin1String(def.name), function_from(def));
        // LT0 to LT15 carry their layer in the entry and take only the keycode: LT3(KC_A) gives
        // the same number as LT(3, KC_A).
        for (int layer = 0; layer < 16; ++layer)
            t.insert(QStringLiteral("LT%1").arg(layer), Function{Form::LayerTapFixed, 1, {}, layer});
        // Each alias copies the finished entry of its target, so this has to run after the targets
        // are in the table. A misspelt target would give a default entry that takes no arguments.
        for (const auto& [alias, target] : FUNCTION_ALIASES)
            t.insert(QLatin1String(alias), t.value(QLatin1String(target)));
        return t;
    }();
    return table;
}

qint64 resolve(const KeycodeRegistry& r, const QString& name)
{
    return r.code_of_name(name);
}

qint64 resolve(const KeycodeRegistry& r, const char* name)
{
    return r.code_of_name(QLatin1String(name));
}

// The constants are ORed, so bits they share are not counted twice; an empty list gives 0.
qint64 or_all(const KeycodeRegistry& r, const QStringList& constants)
{
    qint64 v = 0;
    for (const QString& c : constants)
        v |= resolve(r, c);
    return v;
}

// Masking a number the keycode field cannot hold would silently name another layer (MO(64) is MO(0) in a
// five-bit field), so such a number is refused.
qint64 checked(const QString& function, const char* what, qint64 value, int limit)
{
    // The limit is exclusive: with 16, the value 15 passes and 16 throws, with a message that
    // gives the range 0 to 15.
    if (value < 0 || value >= limit)
        throw ExpressionError(
            ExpressionError::Kind::OutOfRange,
            QStringLiteral("%1 takes a %2 from 0 to %3 in this keyboard's keycodes, got %4")
                .arg(function, QLatin1String(what), QString::number(limit - 1), QString::number(value)));
    return value;
}

qint64 checked_layer(const QString& function, qint64 layer, int limit)
{
    return checked(function, "layer", layer, limit);
}

// The layer goes into bits 8 to 11 and the keycode into the low byte: layer 2 with keycode 0x29
// adds 0x0229 to the base. Only the low byte of the keycode is kept, so 0x0104 goes in as 0x04.
qint64 layer_tap(const KeycodeRegistry& r, qint64 layer, qint64 kc)
{
    return resolve(r, "QK_LAYER_TAP") | ((layer & 15) << 8) | (kc & 255);
}

// Same layout as layer_tap, but with a five-bit modifier field in bits 8 to 12. Higher modifier
// bits are dropped without an error.
qint64 mod_tap(const KeycodeRegistry& r, qint64 mod, qint64 kc)
{
    return resolve(r, "QK_MOD_TAP") | ((mod & 31) << 8) | (kc & 255);
}

} // namespace

AnyKeycode::AnyKeycode() : registry_(&keycode_registry())
{
    names_ = registry_->evaluator_names;
    if (!names_) {
        names_ = prepare_names(*registry_);
        // Kept with the registry put in force too, so the next time it is put
        // in force the names come with it.
        cache_evaluator_names(names_);
    }
}

// The set is stored in the given registry, so the next evaluator built on it finds the names
// ready.
AnyKeycode::AnyKeycode(const KeycodeRegistry& registry) : registry_(&registry)
{
    if (!registry.evaluator_names)
        registry.evaluator_names = prepare_names(registry);
    names_ = registry.evaluator_names;
}

ExpressionValue AnyKeycode::decode(const QString& s) const
{
    return evaluate_expression(s, *this);
}

// Maps every alias to its keycode's qmk_id rather than to a number. Inserting replaces an earlier
// entry, so an alias found in two groups ends up with the later one.
std::shared_ptr<const ExpressionNames> AnyKeycode::prepare_names(const KeycodeRegistry& r)
{
    auto names = std::make_shared<ExpressionNames>();
    const KeycodeList* groups[] = {&r.KEYCODES_SPECIAL,   &r.KEYCODES_BASIC, &r.KEYCODES_SHIFTED, &r.KEYCODES_ISO,
                                   &r.KEYCODES_BACKLIGHT, &r.KEYCODES_MEDIA, &r.KEYCODES_USER};
    for (const KeycodeList* g : groups) {
        for (const KeycodePtr& k : *g) {
            for (const QString& a : k->alias())
                names->constants.insert(a, k->qmk_id());
        }
    }
    for (const char* m : MOD_CONSTANTS)
        names->constants.insert(QLatin1String(m), QLatin1String(m));
    // A generation-6 keyboard also takes every name of QMK's current table;
    // the generation's table numbers each of them.
    if (r.protocol == 6) {
        // Only names still absent are added, so an alias entered above keeps the qmk_id it was
        // given.
        for (const int number : qmk_keycode_numbers()) {
            for (const QString& name : qmk_keycode_names(number)) {
                if (!names->constants.contains(name))
                    names->constants.insert(name, name);
            }
        }
    }
    return names;
}

// Two steps: the name leads to a constant, the constant to a number in this registry. An unknown
// name gives nullopt, which the evaluator reports as undefined.
std::optional<qint64> AnyKeycode::name_value(const QString& name) const
{
    const auto it = names_->constants.constFind(name);
    if (it == names_->constants.cend())
        return std::nullopt;
    return resolve(*registry_, it.value());
}

std::optional<int> AnyKeycode::function_arity(const QString& name) const
{
    const auto it = functions().constFind(name);
    if (it == functions().cend())
        return std::nullopt;
    return it->arity;
}

// Expects a name that function_arity has accepted and exactly that many arguments; neither is
// checked again here.
qint64 AnyKeycode::call(const QString& name, std::span<const qint64> args) const
{
    const Function& f = functions().find(name).value();
    const KeycodeRegistry& r = *registry_;
    const KeycodeTable& table = keycodes_for_protocol(r.protocol);
    switch (f.form) {
    case Form::Wrap:
        // The argument is not masked, so wrappers nest: LCTL(LSFT(KC_A)) carries both modifiers.
        return or_all(r, f.constants) | args[0];
    case Form::LayerTap:
        return layer_tap(r, checked_layer(name, args[0], LAYER_TAP_LAYERS), args[1]);
    case Form::LayerTapFixed:
        return layer_tap(r, f.layer, args[0]);
    case Form::To: {
        const qint64 layer = checked_layer(name, args[0], table.to_layers);
        // TO(3) ends in 0x03 here and in 0x13 with the on-press bit below. In generation 6 that
        // bit belongs to the layer, and 0x13 would be layer 19.
        if (r.protocol == 6)
            return resolve(r, "QK_TO") | layer;
        return resolve(r, "QK_TO") | (resolve(r, "ON_PRESS") << 4) | layer;
    }
    case Form::Layer:
        return or_all(r, f.constants) | checked_layer(name, args[0], table.layer_family_layers);
    case Form::LayerMod:
        // Shift and mask both come from the registry, so the split between layer and modifiers
        // follows the generation. An excessive layer throws, while excess modifier bits are masked
        // off.
        return resolve(r, "QK_LAYER_MOD") |
               (checked_layer(name, args[0], LAYER_MOD_LAYERS) << resolve(r, "QMK_LM_SHIFT")) |
               (args[1] & resolve(r, "QMK_LM_MASK"));
    case Form::OneShotMod:
        return resolve(r, "QK_ONE_SHOT_MOD") | (args[0] & 255);
    case Form::ModTap:
        return mod_tap(r, args[0], args[1]);
    case Form::ModTapFixed:
        return mod_tap(r, or_all(r, f.constants), args[0]);
    case Form::TapDance:
        return resolve(r, "QK_TAP_DANCE") | checked(name, "tap dance number", args[0], TAP_DANCE_NUMBERS);
    }
    // Not reached for any listed Form, as each case returns.
    return 0;
}

} // namespace kelo
