/*
 * Generates the names, labels and tooltips of the MIDI keycodes, which follow regular patterns,
 * instead of listing them row by row. One function makes the notes of six octaves plus the all-off
 * key; the other makes octave, transposition, velocity, channel and controller keys. Both return a
 * new vector of owned strings on each call, and helpers write numbers as subscripts for labels and
 * as plain suffixes for names.
 */
#include "core/keycodes/keycode_groups.h"

#include <QStringList>

namespace kelo {

namespace {

// These strings are constructed at program start, so the functions below must not be called from
// another file's static initialisers.
const QString MIDI_LINE = QStringLiteral("ᴹᴵᴰᴵ\n");
const QString DOWN = QStringLiteral("ᴰᴺ");
const QString UP = QStringLiteral("ᵁᴾ");

// Number written with subscript digits, and with a subscript sign when asked for.
QString subscript(int n, bool signed_form = false)
{
    QString s;
    if (n < 0)
        s += QChar(0x208B);
    else if (n > 0 && signed_form)
        s += QChar(0x208A);
    // The sign is already written, so only the digits of the absolute value remain: -2 gives "₋₂",
    // 2 with signed_form "₊₂", and 0 "₀" without a sign.
    for (const QChar c : QString::number(n < 0 ? -n : n))
        s += QChar(0x2080 + c.digitValue());
    return s;
}

// Name suffix of a signed setting: N2 for -2, 0, 7.
QString signed_name(int n)
{
    // A minus sign cannot be part of a keycode name, hence the N.
    return n < 0 ? QStringLiteral("N%1").arg(-n) : QString::number(n);
}

} // namespace

std::vector<KeycodeText> keycodes_midi_basic_texts()
{
    struct Semitone {
        const char* name;
        const char* text; // flat alternatives after a slash
    };
    static constexpr Semitone SEMITONES[] = {
        {"C", "C"},      {"Cs", "C#/Dᵇ"}, {"D", "D"},      {"Ds", "D#/Eᵇ"}, {"E", "E"},      {"F", "F"},
        {"Fs", "F#/Gᵇ"}, {"G", "G"},      {"Gs", "G#/Aᵇ"}, {"A", "A"},      {"As", "A#/Bᵇ"}, {"B", "B"},
    };
    std::vector<KeycodeText> out;
    for (int octave = 0; octave <= 5; ++octave) {
        for (const Semitone& s : SEMITONES) {
            QString name = QStringLiteral("MI_") + QLatin1String(s.name);
            // The flat sign is not Latin-1, so the text needs UTF-8 decoding, unlike the ASCII
            // name.
            QString text = QString::fromUtf8(s.text);
            // Octave 0 has no suffix: MI_C is followed by MI_C_1 and so on up to MI_C_5.
            if (octave >= 1) {
                name += QStringLiteral("_%1").arg(octave);
                // Both spellings of a black key get the octave: "C#/Dᵇ" in octave 3 becomes
                // "C#₃/Dᵇ₃".
                QStringList parts = text.split(QLatin1Char('/'));
                for (QString& p : parts)
                    p += subscript(octave);
                text = parts.join(QLatin1Char('/'));
            }
            out.push_back({name, MIDI_LINE + text, QStringLiteral("Midi send note ") + text});
        }
    }
    out.push_back({QStringLiteral("MI_ALLOFF"), MIDI_LINE + QStringLiteral("Notesᵒᶠᶠ"),
                   QStringLiteral("Midi send all notes OFF")});
    return out;
}

std::vector<KeycodeText> keycodes_midi_advanced_texts()
{
    std::vector<KeycodeText> out;
    // Puts the MIDI line on top of each label, so callers pass the lower part only.
    auto add = [&out](const QString& name, const QString& label, const QString& tooltip) {
        out.push_back({name, MIDI_LINE + label, tooltip});
    };

    for (int octave = -2; octave <= 7; ++octave)
        add(QStringLiteral("MI_OCT_") + signed_name(octave), QStringLiteral("Oct") + subscript(octave, true),
            QStringLiteral("Midi set octave to %1").arg(octave));
    add(QStringLiteral("MI_OCTD"), QStringLiteral("Oct") + DOWN, QStringLiteral("Midi move down an octave"));
    add(QStringLiteral("MI_OCTU"), QStringLiteral("Oct") + UP, QStringLiteral("Midi move up an octave"));

    for (int semitones = -6; semitones <= 6; ++semitones) {
        QString tooltip;
        // Zero gets its own wording. Otherwise a plus is added for positive values, while a
        // negative number brings its own minus: "+3" but "-3".
        if (semitones == 0)
            tooltip = QStringLiteral("Midi set no transposition");
        else
            tooltip = QStringLiteral("Midi set transposition to %1%2 semitones")
                          .arg(semitones > 0 ? QStringLiteral("+") : QString())
                          .arg(semitones);
        add(QStringLiteral("MI_TRNS_") + signed_name(semitones), QStringLiteral("Trans") + subscript(semitones, true),
            tooltip);
    }
    add(QStringLiteral("MI_TRNSD"), QStringLiteral("Trans") + DOWN, QStringLiteral("Midi decrease transposition"));
    add(QStringLiteral("MI_TRNSU"), QStringLiteral("Trans") + UP, QStringLiteral("Midi increase transposition"));

    // Indexed by i - 1, so MI_VEL_1 stands for velocity 0, MI_VEL_4 for 51 and MI_VEL_10 for 127.
    // The array length and the loop bound must change together.
    static constexpr int VELOCITIES[] = {0, 25, 38, 51, 64, 76, 89, 102, 114, 127};
    for (int i = 1; i <= 10; ++i)
        add(QStringLiteral("MI_VEL_%1").arg(i), QStringLiteral("Vel") + subscript(i),
            QStringLiteral("Midi set velocity to %1").arg(VELOCITIES[i - 1]));
    add(QStringLiteral("MI_VELD"), QStringLiteral("Vel") + DOWN, QStringLiteral("Midi decrease velocity"));
    add(QStringLiteral("MI_VELU"), QStringLiteral("Vel") + UP, QStringLiteral("Midi increase velocity"));

    for (int channel = 1; channel <= 16; ++channel)
        add(QStringLiteral("MI_CH%1").arg(channel), QStringLiteral("CH") + subscript(channel),
            QStringLiteral("Midi set channel to %1").arg(channel));
    add(QStringLiteral("MI_CHD"), QStringLiteral("CH") + DOWN, QStringLiteral("Midi decrease channel"));
    add(QStringLiteral("MI_CHU"), QStringLiteral("CH") + UP, QStringLiteral("Midi increase channel"));

    struct Pedal {
        const char* name;
        const char* label;
        const char* tooltip;
    };
    // The raised DN and UP are written out here, because the QString constants cannot be used in a
    // constexpr array; keep them equal to DOWN and UP.
    static constexpr Pedal OTHERS[] = {
        {"MI_SUS", "Sust", "Midi Sustain"},
        {"MI_PORT", "Port", "Midi Portmento"},
        {"MI_SOST", "Sost", "Midi Sostenuto"},
        {"MI_SOFT", "SPedal", "Midi Soft Pedal"},
        {"MI_LEG", "Legat", "Midi Legato"},
        {"MI_MOD", "Modul", "Midi Modulation"},
        {"MI_MODSD", "Modulᴰᴺ", "Midi decrease modulation speed"},
        {"MI_MODSU", "Modulᵁᴾ", "Midi increase modulation speed"},
        {"MI_BENDD", "Bendᴰᴺ", "Midi bend pitch down"},
        {"MI_BENDU", "Bendᵁᴾ", "Midi bend pitch up"},
    };
    for (const Pedal& p : OTHERS)
        add(QString::fromUtf8(p.name), QString::fromUtf8(p.label), QString::fromUtf8(p.tooltip));
    return out;
}

} // namespace kelo
