#include "core/keycodes/keycode_registry.h"

#include "core/keycodes/keycode_groups.h"
#include "core/keycodes/keycode_tables.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kelo {

namespace {

const QString KC_SUFFIX = QStringLiteral("(kc)");

// The registry in force is one object for the life of the program, and
// putting another registry in force copies that registry into it: callers
// keep references from keycode_registry() across a reload or a change of
// keyboard, and those must never dangle. The copy is cheap (the entries and
// hash tables are shared) and is skipped when the registry is in force
// already, which is the case for every write to the keyboard worked on.
struct InForce {
    KeycodeRegistry registry;
    // What `registry` is a copy of; null once it was changed in place.
    KeycodeRegistryPtr source;
};

InForce& instance()
{
    static InForce in_force;
    return in_force;
}

// Compares pointers, not contents, so a registry edited through its own pointer while in force is
// not copied again. The pointer must not be null here; install_keycode_registry() replaces null
// beforehand.
void put_in_force(KeycodeRegistryPtr registry)
{
    InForce& in_force = instance();
    if (in_force.source == registry)
        return;
    in_force.registry = *registry;
    in_force.source = std::move(registry);
}

// A null pointer gives an absent value, while an empty string stays present and empty.
std::optional<QString> optional_text(const char* s)
{
    if (s == nullptr)
        return std::nullopt;
    return QString::fromUtf8(s);
}

QStringList text_list(const std::array<const char*, 3>& items)
{
    QStringList out;
    for (const char* s : items) {
        if (s != nullptr)
            out.append(QString::fromUtf8(s));
    }
    return out;
}

KeycodeList add_defs(KeycodeRegistry& r, std::span<const KeycodeDef> defs)
{
    KeycodeList out;
    out.reserve(defs.size());
    for (const KeycodeDef& d : defs)
        out.push_back(r.add(QString::fromUtf8(d.qmk_id), QString::fromUtf8(d.label), optional_text(d.tooltip), d.masked,
                            optional_text(d.printable), text_list(d.recorder), text_list(d.alias)));
    return out;
}

KeycodeList add_texts(KeycodeRegistry& r, const std::vector<KeycodeText>& texts)
{
    KeycodeList out;
    out.reserve(texts.size());
    for (const KeycodeText& t : texts)
        out.push_back(r.add(t.qmk_id, t.label, t.tooltip));
    return out;
}

void append(KeycodeList& to, const KeycodeList& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

int resolve_in(const KeycodeTable& table, const QString& name)
{
    auto it = table.kc.constFind(name);
    if (it == table.kc.cend() && (it = table.qmk.constFind(name)) == table.qmk.cend())
        throw Error(QStringLiteral("unable to resolve qmk_id=%1").arg(name));
    return it.value();
}

KeycodeRegistryPtr build_registry()
{
    auto r = std::make_shared<KeycodeRegistry>();
    r->KEYCODES_SPECIAL = add_defs(*r, keycodes_special_defs());
    r->KEYCODES_BASIC = add_defs(*r, keycodes_basic_own_defs());
    r->KEYCODES_BASIC_NUMPAD = add_defs(*r, keycodes_basic_numpad_defs());
    r->KEYCODES_BASIC_NAV = add_defs(*r, keycodes_basic_nav_defs());
    // The sublists must be filled before this point, since append() copies their pointers. The
    // numpad and navigation entries are thus registered once and shared by both lists.
    append(r->KEYCODES_BASIC, r->KEYCODES_BASIC_NUMPAD);
    append(r->KEYCODES_BASIC, r->KEYCODES_BASIC_NAV);
    r->KEYCODES_SHIFTED = add_defs(*r, keycodes_shifted_defs());
    r->KEYCODES_ISO = add_defs(*r, keycodes_iso_own_defs());
    r->KEYCODES_ISO_KR = add_defs(*r, keycodes_iso_kr_defs());
    append(r->KEYCODES_ISO, r->KEYCODES_ISO_KR);
    r->KEYCODES_BOOT = add_defs(*r, keycodes_boot_defs());
    r->KEYCODES_MODIFIERS = add_defs(*r, keycodes_modifiers_defs());
    r->KEYCODES_QUANTUM = add_defs(*r, keycodes_quantum_defs());
    r->KEYCODES_BACKLIGHT = add_defs(*r, keycodes_backlight_defs());
    r->KEYCODES_MEDIA = add_defs(*r, keycodes_media_defs());
    r->KEYCODES_MACRO_BASE = add_defs(*r, keycodes_macro_base_defs());
    r->KEYCODES_MIDI_BASIC = add_texts(*r, keycodes_midi_basic_texts());
    r->KEYCODES_MIDI_ADVANCED = add_texts(*r, keycodes_midi_advanced_texts());
    // Every tap dance number gets a name, whether or not the open keyboard has that entry.
    r->KEYCODES_HIDDEN.reserve(256);
    for (int i = 0; i < 256; ++i) {
        const QString name = QStringLiteral("TD(%1)").arg(i);
        r->KEYCODES_HIDDEN.push_back(r->add(name, name));
    }
    return r;
}

// The concatenation of the groups and the two maps over it, for the generation in force. Built aside and swapped in,
// so a failure leaves the previous maps.
void rebuild_maps(KeycodeRegistry& r)
{
    // The order matters beyond display: insert() replaces, so on a repeated name or number the
    // later group wins. On a keyboard with two tap dances, TD(0) stands in both KEYCODES_TAP_DANCE
    // and KEYCODES_HIDDEN, and the maps end up with the hidden entry, which has the same name and
    // label.
    const KeycodeList* groups[] = {
        &r.KEYCODES_SPECIAL,   &r.KEYCODES_BASIC,     &r.KEYCODES_SHIFTED, &r.KEYCODES_ISO,       &r.KEYCODES_LAYERS,
        &r.KEYCODES_BOOT,      &r.KEYCODES_MODIFIERS, &r.KEYCODES_QUANTUM, &r.KEYCODES_BACKLIGHT, &r.KEYCODES_MEDIA,
        &r.KEYCODES_TAP_DANCE, &r.KEYCODES_MACRO,     &r.KEYCODES_USER,    &r.KEYCODES_HIDDEN,    &r.KEYCODES_MIDI,
    };
    std::size_t total = 0;
    for (const KeycodeList* g : groups)
        total += g->size();

    KeycodeList all;
    all.reserve(total);
    for (const KeycodeList* g : groups)
        append(all, *g);

    const KeycodeTable& table = keycodes_for_protocol(r.protocol);
    QHash<QString, KeycodePtr> by_name;
    QHash<int, KeycodePtr> by_code;
    by_name.reserve(static_cast<int>(total));
    by_code.reserve(static_cast<int>(total));
    for (const KeycodePtr& k : all) {
        by_name.insert(k->map_key(), k);
        // The number is looked up by the full name but the name map uses the short key: LT0(kc) is
        // resolved as "LT0(kc)" and filed under "LT0". An unknown name throws here, before the
        // registry is touched.
        by_code.insert(resolve_in(table, k->qmk_id()), k);
    }
    r.KEYCODES = std::move(all);
    r.KEYCODES_MAP = std::move(by_name);
    r.RAWCODES_MAP = std::move(by_code);
}

KeycodeList make_layer_keycodes(KeycodeRegistry& r, int layers)
{
    struct LayerFunction {
        const char* prefix;
        const char* tooltip;
    };
    static constexpr LayerFunction FUNCTIONS[] = {
        {"MO", "Momentarily turn on layer when pressed (requires KC_TRNS on destination layer)"},
        {"DF", "Set the base (default) layer"},
        {"TG", "Toggle layer on or off"},
        {"TT", "Normally acts like MO unless it's tapped multiple times, which toggles layer on"},
        {"OSL", "Momentarily activates layer until a key is pressed"},
        {"TO", "Turns on layer and turns off all other layers, except the default layer"},
    };
    KeycodeList out;
    // A negative count must not reach the reserve: -4 layers would give 2 - 24 + 16 = -6, which
    // the cast turns into a huge size. With 4 layers the reserve is 42 and 30 entries are made: 2
    // Fn keys, 24 layer functions and 4 layer-taps.
    layers = std::max(layers, 0);
    out.reserve(static_cast<std::size_t>(2 + 6 * layers + 16));
    if (layers >= 4) {
        out.push_back(r.add(QStringLiteral("FN_MO13"), QStringLiteral("Fn1\n(Fn3)")));
        out.push_back(r.add(QStringLiteral("FN_MO23"), QStringLiteral("Fn2\n(Fn3)")));
    }
    for (const LayerFunction& f : FUNCTIONS) {
        const QString tooltip = QString::fromLatin1(f.tooltip);
        for (int layer = 0; layer < layers; ++layer) {
            const QString name = QStringLiteral("%1(%2)").arg(QLatin1String(f.prefix)).arg(layer);
            out.push_back(r.add(name, name, tooltip));
        }
    }
    // QMK's layer-tap keycode has only four bits for the layer, hence the limit of 16. With 20
    // layers the names run to MO(19) but stop at LT15(kc).
    for (int layer = 0; layer < std::min(layers, 16); ++layer)
        out.push_back(r.add(QStringLiteral("LT%1(kc)").arg(layer), QStringLiteral("LT %1\n(kc)").arg(layer),
                            QStringLiteral("kc on tap, switch to layer %1 while held").arg(layer), true));
    return out;
}

KeycodeList make_macro_keycodes(KeycodeRegistry& r, int macro_count)
{
    KeycodeList out;
    out.reserve(static_cast<std::size_t>(std::max(macro_count, 0)) + r.KEYCODES_MACRO_BASE.size());
    for (int i = 0; i < macro_count; ++i) {
        const QString name = QStringLiteral("M%1").arg(i);
        out.push_back(r.add(name, name));
    }
    // These entries were registered by build_registry() and are only appended. Adding them again
    // would throw for any that has a recorder alias, as add() accepts each such alias once.
    append(out, r.KEYCODES_MACRO_BASE);
    return out;
}

KeycodeList make_tap_dance_keycodes(KeycodeRegistry& r, int count)
{
    KeycodeList out;
    out.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("TD(%1)").arg(i);
        // The name is already registered by the hidden group, so add() makes a second entry and
        // points qmk_id_to_keycode at it.
        out.push_back(r.add(name, name));
    }
    return out;
}

// Pads to two digits: 3 gives USER03 and 12 gives USER12.
QString user_name(int index)
{
    return QStringLiteral("USER%1").arg(index, 2, 10, QLatin1Char('0'));
}

// A string member of a custom keycode element, absent when missing or not a string.
std::optional<QString> string_member(const nlohmann::ordered_json& element, const char* key)
{
    if (!element.is_object())
        return std::nullopt;
    const auto it = element.find(key);
    if (it == element.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

void fill_user_keycodes(KeycodeRegistry& r)
{
    KeycodeList out;
    out.reserve(16);
    for (int i = 0; i < 16; ++i)
        out.push_back(r.add(user_name(i), QStringLiteral("User %1").arg(i), QStringLiteral("User keycode %1").arg(i)));
    r.KEYCODES_USER = std::move(out);
    // The cached evaluator names depend on the user keycodes, so they are dropped whenever this
    // group is replaced.
    r.evaluator_names.reset();
}

// Anything but an array leaves the group empty. Absent members fall back to the positional name:
// {"name": "FOO", "shortName": "Foo"} as first element becomes USER00 with label "Foo", tooltip
// "USER00" and alias "FOO".
void fill_custom_user_keycodes(KeycodeRegistry& r, const nlohmann::ordered_json& custom_keycodes)
{
    KeycodeList out;
    if (custom_keycodes.is_array()) {
        out.reserve(custom_keycodes.size());
        int index = 0;
        for (const nlohmann::ordered_json& element : custom_keycodes) {
            // The index advances for malformed elements too, so the position in the list alone
            // decides the number: the third element is USER02 whatever the second one holds.
            const QString name = user_name(index++);
            const std::optional<QString> alias = string_member(element, "name");
            out.push_back(r.add(name, string_member(element, "shortName").value_or(name),
                                string_member(element, "title").value_or(name), false, std::nullopt, {},
                                alias ? QStringList{*alias} : QStringList{}));
        }
    }
    r.KEYCODES_USER = std::move(out);
    r.evaluator_names.reset();
}

// Registers nothing; it only selects among entries made by build_registry(). "advanced" gives the
// basic entries followed by the advanced ones. With any other setting the MIDI names remain in
// qmk_id_to_keycode but drop out of KEYCODES_MAP at the next rebuild.
void fill_midi_keycodes(KeycodeRegistry& r, const QString& midi_setting_level)
{
    KeycodeList out;
    if (midi_setting_level == QLatin1String("basic") || midi_setting_level == QLatin1String("advanced"))
        out = r.KEYCODES_MIDI_BASIC;
    if (midi_setting_level == QLatin1String("advanced"))
        append(out, r.KEYCODES_MIDI_ADVANCED);
    r.KEYCODES_MIDI = std::move(out);
}

// QMK's other names of a number, the entry's own left out.
QStringList other_qmk_names(int number, const QString& qmk_id)
{
    QStringList names = qmk_keycode_names(number);
    names.removeAll(qmk_id);
    return names;
}

// A generation-6 keyboard names every number QMK's current table names. The
// groups' own names stay what they are; a number they leave unnamed gets the
// QMK keycode for it, offered in its picker group, or else an entry of the
// names the registry holds for that number (a MIDI note on a keyboard without
// MIDI), kept hidden; layer-mods of its layers are named by their expression.
// Called with the maps built; rebuilds them.
void add_qmk_keycodes(KeycodeRegistry& r, int layers)
{
    const KeycodeTable& table = keycodes_for_protocol(r.protocol);
    QSet<int> named(r.RAWCODES_MAP.keyBegin(), r.RAWCODES_MAP.keyEnd());
    // Layer-mods of the keyboard's layers, labelled as the one-shot modifier
    // of the same set is.
    for (const QString& mods : layer_mod_modifiers()) {
        const KeycodePtr one_shot = r.qmk_id_to_keycode.value(QStringLiteral("OSM(%1)").arg(mods));
        const QString mods_label = one_shot ? one_shot->label().section(QLatin1Char('\n'), 1) : mods;
        for (int layer = 0; layer < std::min(layers, LAYER_MOD_LAYERS); ++layer) {
            const QString name = layer_mod_name(layer, mods);
            named.insert(resolve_in(table, name));
            r.KEYCODES_HIDDEN.push_back(
                r.add(name, QStringLiteral("LM %1\n%2").arg(layer).arg(mods_label),
                      QStringLiteral("Turn on layer %1 while held, with the modifiers %2").arg(layer).arg(mods)));
        }
    }
    for (const QmkKeycodeDef& def : keycodes_qmk_defs()) {
        const QString name = QString::fromUtf8(def.qmk_id);
        const int number = resolve_in(table, name);
        if (named.contains(number))
            continue;
        named.insert(number);
        KeycodeList* groups[] = {&r.KEYCODES_QUANTUM, &r.KEYCODES_BACKLIGHT, &r.KEYCODES_MEDIA, &r.KEYCODES_HIDDEN};
        groups[static_cast<int>(def.group)]->push_back(r.add(name, QString::fromUtf8(def.label),
                                                             QString::fromUtf8(def.tooltip), false, std::nullopt, {},
                                                             other_qmk_names(number, name)));
    }
    for (const int number : qmk_keycode_numbers()) {
        if (named.contains(number))
            continue;
        const QStringList& names = qmk_keycode_names(number);
        KeycodePtr entry;
        for (const QString& name : names) {
            if ((entry = r.qmk_id_to_keycode.value(name)))
                break;
        }
        if (!entry) {
            const QString shortest = *std::min_element(
                names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
            entry =
                r.add(shortest, shortest, names.front(), false, std::nullopt, {}, other_qmk_names(number, shortest));
        }
        r.KEYCODES_HIDDEN.push_back(entry);
    }
    rebuild_maps(r);
}

// The registry of no keyboard, built once; every registry starts as a copy of it (the entries are shared).
const KeycodeRegistry& pristine_registry()
{
    // If building throws, the static stays uninitialised and the next call tries again. The maps
    // are numbered for protocol 0.
    static const KeycodeRegistryPtr pristine = [] {
        KeycodeRegistryPtr r = build_registry();
        rebuild_maps(*r);
        return r;
    }();
    return *pristine;
}

} // namespace

// All checks come before the first insertion, so a throw leaves the registry unchanged. A repeated
// qmk_id is allowed and replaces the earlier entry in qmk_id_to_keycode; refilling the tap dance
// or user group relies on that.
KeycodePtr KeycodeRegistry::add(const QString& qmk_id, const QString& label, const std::optional<QString>& tooltip,
                                bool masked, const std::optional<QString>& printable, const QStringList& recorder_alias,
                                const QStringList& alias)
{
    for (const QString& a : recorder_alias) {
        // The count catches an alias listed twice for this same keycode, which the hash cannot
        // show because nothing has been inserted yet.
        if (recorder_alias_to_keycode.contains(a) || recorder_alias.count(a) > 1)
            throw Error(QStringLiteral("Misconfigured: two keycodes claim the same alias %1").arg(a));
    }
    if (masked && !qmk_id.endsWith(KC_SUFFIX))
        throw Error(QStringLiteral("Misconfigured: masked keycode %1 does not end in (kc)").arg(qmk_id));

    std::shared_ptr<Keycode> k(new Keycode());
    k->qmk_id_ = qmk_id;
#ifdef Q_OS_WASM
    k->label_ = Keycode::web_label(qmk_id, label);
#else
    k->label_ = label;
#endif
    k->tooltip_ = tooltip;
    k->masked_ = masked;
    k->printable_ = printable;
    k->alias_.reserve(alias.size() + 1);
    // The keycode's own name goes first among its aliases; the search reads names from this list
    // alone and would otherwise miss it.
    k->alias_.append(qmk_id);
    k->alias_.append(alias);
    k->recorder_alias_ = recorder_alias;
    // "LT0(kc)" gives the key "LT0", while a name without the suffix is its own key.
    k->map_key_ = qmk_id.endsWith(KC_SUFFIX) ? qmk_id.chopped(KC_SUFFIX.size()) : qmk_id;

    qmk_id_to_keycode.insert(qmk_id, k);
    for (const QString& a : recorder_alias)
        recorder_alias_to_keycode.insert(a, k);
    if (masked)
        masked_keycodes.insert(k->map_key_);
    return k;
}

// Reads the table of the current protocol on each call, whereas RAWCODES_MAP keeps the numbers of
// the last rebuild.
int KeycodeRegistry::code_of_name(const QString& name) const
{
    return resolve_in(keycodes_for_protocol(protocol), name);
}

KeycodeRegistryPtr make_base_keycode_registry()
{
    // Lists and hashes become the copy's own, but the Keycode objects behind the pointers are
    // shared with every other registry.
    return std::make_shared<KeycodeRegistry>(pristine_registry());
}

namespace {

// Whether the picker offers the lighting keycode `name` on a keyboard with the lighting `systems`: each keycode acts
// on one system, and a keyboard has only some. The RGB_ keycodes drove the RGB matrix too before QMK gave it keycodes
// of its own, and Kelo's own lighting answers them.
bool lighting_keycode_applies(const QString& name, const LightingSystems& systems)
{
    if (name.startsWith(QLatin1String("BL_")))
        return systems.backlight;
    if (name.startsWith(QLatin1String("RGB_")))
        return systems.rgblight || systems.rgb_matrix || systems.kelorgb;
    if (name.startsWith(QLatin1String("UG_")))
        return systems.rgblight;
    if (name.startsWith(QLatin1String("RM_")))
        return systems.rgb_matrix;
    if (name.startsWith(QLatin1String("LM_")))
        return systems.led_matrix;
    return true;
}

// The lighting page keeps the keycodes of the systems the keyboard has; the others stay known by name (a layout file
// may hold them) but are not offered.
void offer_lighting_of(KeycodeRegistry& r, const LightingSystems& systems)
{
    KeycodeList offered;
    for (const KeycodePtr& keycode : r.KEYCODES_BACKLIGHT) {
        if (lighting_keycode_applies(keycode->qmk_id(), systems))
            offered.push_back(keycode);
        else
            r.KEYCODES_HIDDEN.push_back(keycode);
    }
    r.KEYCODES_BACKLIGHT = std::move(offered);
    rebuild_maps(r);
}

} // namespace

KeycodeRegistryPtr make_keyboard_keycode_registry(const KeyboardKeycodeInfo& keyboard)
{
    KeycodeRegistryPtr r = make_base_keycode_registry();
    r->protocol = keyboard.kelo_protocol;
    r->evaluator_names.reset();
    r->KEYCODES_LAYERS = make_layer_keycodes(*r, keyboard.layers);
    r->KEYCODES_MACRO = make_macro_keycodes(*r, keyboard.macro_count);
    r->KEYCODES_TAP_DANCE = make_tap_dance_keycodes(*r, keyboard.tap_dance_count);
    if (keyboard.custom_keycodes && keyboard.custom_keycodes->is_array() && !keyboard.custom_keycodes->empty())
        fill_custom_user_keycodes(*r, *keyboard.custom_keycodes);
    else
        fill_user_keycodes(*r);
    fill_midi_keycodes(*r, keyboard.midi);
    rebuild_maps(*r);
    if (r->protocol == 6)
        add_qmk_keycodes(*r, keyboard.layers);
    if (keyboard.lighting)
        offer_lighting_of(*r, *keyboard.lighting);
    return r;
}

namespace {

// The registry in force, with the one of no keyboard put in force on first use.
InForce& started()
{
    InForce& in_force = instance();
    // A null source alone does not mean a first use, as a registry changed in place has none
    // either. The filled KEYCODES list tells them apart and keeps those changes from being
    // overwritten.
    if (!in_force.source && in_force.registry.KEYCODES.empty())
        put_in_force(make_base_keycode_registry());
    return in_force;
}

} // namespace

// The reference is to the stored pointer itself, which the next change of registry overwrites;
// copy it to hold on to this registry.
const KeycodeRegistryPtr& keycode_registry_in_force()
{
    InForce& in_force = started();
    // Changed in place since it was put in force: the copy now stands for
    // itself, as a registry of its own.
    if (!in_force.source)
        in_force.source = std::make_shared<KeycodeRegistry>(in_force.registry);
    return in_force.source;
}

void install_keycode_registry(KeycodeRegistryPtr registry)
{
    put_in_force(registry ? std::move(registry) : make_base_keycode_registry());
}

void cache_evaluator_names(std::shared_ptr<const ExpressionNames> names)
{
    InForce& in_force = instance();
    // The source gets the names too, so they come back with the copy when that registry is put in
    // force again. It must be served first, because the last line moves the pointer away.
    if (in_force.source)
        in_force.source->evaluator_names = names;
    in_force.registry.evaluator_names = std::move(names);
}

KeycodeRegistryScope::KeycodeRegistryScope(const KeycodeRegistryPtr& registry) : active_(registry != nullptr)
{
    if (active_) {
        // Taken before the switch, and as a copy of the pointer, since put_in_force() overwrites
        // the original. If the registry was changed in place, this call also snapshots those
        // changes so that they can be restored.
        previous_ = keycode_registry_in_force();
        put_in_force(registry);
    }
}

// Changes made in place during the scope are lost here, because the previous registry is copied
// over them. Nested scopes unwind in reverse order, each restoring what it found.
KeycodeRegistryScope::~KeycodeRegistryScope()
{
    if (active_)
        put_in_force(std::move(previous_));
}

// The source is dropped by this call, not by the write, so fetch the reference anew for each
// change. Writing through one kept across keycode_registry_in_force() would make the copy differ
// from the source it names.
KeycodeRegistry& mutable_keycode_registry()
{
    InForce& in_force = started();
    // Changed in place, it is no longer the registry it was copied from.
    in_force.source.reset();
    return in_force.registry;
}

const KeycodeRegistry& keycode_registry()
{
    return started().registry;
}

void reset_keycode_registry()
{
    install_keycode_registry(nullptr);
}

// Call this after changing a group or the protocol in place.
void recreate_keycodes()
{
    rebuild_maps(mutable_keycode_registry());
}

// Replaces the group only; KEYCODES and both maps keep the old user entries until
// recreate_keycodes() runs. The same holds for the custom and MIDI variants below.
void create_user_keycodes()
{
    fill_user_keycodes(mutable_keycode_registry());
}

void create_custom_user_keycodes(const nlohmann::ordered_json& custom_keycodes)
{
    fill_custom_user_keycodes(mutable_keycode_registry(), custom_keycodes);
}

void create_midi_keycodes(const QString& midi_setting_level)
{
    fill_midi_keycodes(mutable_keycode_registry(), midi_setting_level);
}

void recreate_keyboard_keycodes(const KeyboardKeycodeInfo& keyboard)
{
    // The argument is fully built before anything is installed, which is why a throw leaves the
    // registry in force alone.
    install_keycode_registry(make_keyboard_keycode_registry(keyboard));
}

} // namespace kelo
