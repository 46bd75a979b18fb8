#pragma once

#include "core/protocol/keyboard_link.h"
#include "core/protocol/wire.h"

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace kelo {

struct KeyboardTestAccess;

// The only KeloRGB protocol version this program speaks.
inline constexpr int KELORGB_PROTOCOL_VERSION = 1;
// Effect ids one supported-effect reply carries, and the id that fills its
// unused places and ends the listing.
inline constexpr int KELORGB_EFFECTS_PER_REPLY = 15;
inline constexpr int KELORGB_END_OF_EFFECTS = 0xFFFF;
// Most supported-effect queries a reload sends: as many as an honest
// listing of every possible id (1 to 0xFFFE) needs. A listing that has not
// ended by then is broken and stops there.
inline constexpr int KELORGB_MAX_QUERIES =
    (KELORGB_END_OF_EFFECTS + KELORGB_EFFECTS_PER_REPLY - 1) / KELORGB_EFFECTS_PER_REPLY;

// The QMK lighting systems, each a channel of stock firmware from VIA 12 on.
enum class QmkLighting { Backlight, Rgblight, RgbMatrix, Audio, LedMatrix };

// The lighting systems a keyboard has and their current values: QMK
// rgblight (underglow), QMK backlight, QMK RGB matrix, QMK LED matrix, QMK
// audio (its clicks; no light, but the same channel commands), and KeloRGB,
// the product's per-key RGB protocol with a keyboard-reported effect list.
// The definition says which systems exist (see definition_lighting.h); the
// keyboard holds the values.
//
// The QMK systems travel as lighting values (value id in byte 1, data from
// byte 2) on product keyboards and stock firmware up to VIA 11, and as
// channel values (channel in byte 1, value id in byte 2, data from byte 3)
// on stock firmware from VIA 12 on. RGB matrix, LED matrix and audio exist
// only in the channel form; an older keyboard whose definition names them
// gets none.
//
// A definition may name a system its firmware was built without: the
// firmware then answers its requests as unknown (byte 0 = 0xFF). Such a
// system is kept as missing from the firmware, its values are left unread
// and nothing more is sent for it; it never reads as zeros.
//
// Every setter stores the new value in the copy first and then sends it, so a
// failed send leaves the copy changed (the lighting editor re-reads with
// reload_rgb). Values are sent even when the copy already holds them: the
// keyboard's own lighting keys change its lighting behind the copy's back, so
// the copy cannot tell a repeated value from a stale one.
//
// Until they are read, every flag stays false and every value at its empty
// default.
class ProtocolLighting {
public:
    explicit ProtocolLighting(KeyboardLink& link) : link_(link) {}

    bool lighting_qmk_rgblight() const { return lighting_qmk_rgblight_; }
    bool lighting_qmk_backlight() const { return lighting_qmk_backlight_; }
    bool lighting_qmk_rgb_matrix() const { return lighting_qmk_rgb_matrix_; }
    bool lighting_qmk_led_matrix() const { return lighting_qmk_led_matrix_; }
    bool lighting_qmk_audio() const { return lighting_qmk_audio_; }
    // Whether the definition names the system (the flag above).
    bool named(QmkLighting system) const;
    // The definition names the system but the firmware answered it as
    // unknown at the last read; the flag stays set.
    bool missing_in_firmware(QmkLighting system) const { return missing_.contains(system); }
    bool lighting_kelorgb() const { return lighting_kelorgb_; }

    // rgblight brightness, effect index and speed, 0 to 255 each.
    int underglow_brightness() const { return underglow_brightness_; }
    int underglow_effect() const { return underglow_effect_; }
    int underglow_effect_speed() const { return underglow_effect_speed_; }
    const std::pair<int, int>& underglow_color() const { return underglow_color_; } // hue, saturation

    int backlight_brightness() const { return backlight_brightness_; }
    // 1 while breathing is on, 0 while off.
    int backlight_effect() const { return backlight_effect_; }

    // RGB matrix brightness, effect (0 off, else the effect number) and
    // speed, 0 to 255 each, and its hue and saturation.
    int rgb_matrix_brightness() const { return rgb_matrix_brightness_; }
    int rgb_matrix_effect() const { return rgb_matrix_effect_; }
    int rgb_matrix_effect_speed() const { return rgb_matrix_effect_speed_; }
    const std::pair<int, int>& rgb_matrix_color() const { return rgb_matrix_color_; }

    // LED matrix (one colour): brightness, effect (0 off) and speed.
    int led_matrix_brightness() const { return led_matrix_brightness_; }
    int led_matrix_effect() const { return led_matrix_effect_; }
    int led_matrix_effect_speed() const { return led_matrix_effect_speed_; }

    // Audio: 1 while on (clicky: while keys click), 0 while off.
    int audio_enabled() const { return audio_enabled_; }
    int audio_clicky() const { return audio_clicky_; }

    // KeloRGB: the keyboard's protocol version and brightness limit, the
    // effect ids it supports (always with 0 once read), and the current
    // 16-bit mode, speed and colour.
    int rgb_version() const { return rgb_version_; }
    int rgb_maximum_brightness() const { return rgb_maximum_brightness_; }
    const std::set<int>& rgb_supported_effects() const { return rgb_supported_effects_; }
    int rgb_mode() const { return rgb_mode_; }
    int rgb_speed() const { return rgb_speed_; }
    const std::tuple<int, int, int>& rgb_hsv() const { return rgb_hsv_; } // hue, saturation, value

    // Sets the flags from the keyboard's definition and, for KeloRGB, reads the
    // version, brightness limit and supported effects. Raises "Unsupported
    // KeloRGB protocol (N), update your Kelo version to latest" for a
    // version other than KELORGB_PROTOCOL_VERSION.
    void reload_persistent_rgb(const std::optional<nlohmann::ordered_json>& definition);
    // Reads the current values of every system the keyboard has.
    void reload_rgb();

    // The QMK values of one number each: kept in the copy, then sent.
    void set_qmk_rgblight_brightness(int value) { set_qmk_number(QmkNumber::RgblightBrightness, value); }
    void set_qmk_rgblight_effect(int index) { set_qmk_number(QmkNumber::RgblightEffect, index); }
    void set_qmk_rgblight_effect_speed(int value) { set_qmk_number(QmkNumber::RgblightEffectSpeed, value); }
    // Sends `v` as the new brightness first, then hue and saturation.
    void set_qmk_rgblight_color(int h, int s, int v);
    void set_qmk_backlight_brightness(int value) { set_qmk_number(QmkNumber::BacklightBrightness, value); }
    void set_qmk_backlight_effect(int value) { set_qmk_number(QmkNumber::BacklightEffect, value); }
    void set_qmk_rgb_matrix_brightness(int value) { set_qmk_number(QmkNumber::RgbMatrixBrightness, value); }
    void set_qmk_rgb_matrix_effect(int value) { set_qmk_number(QmkNumber::RgbMatrixEffect, value); }
    void set_qmk_rgb_matrix_effect_speed(int value) { set_qmk_number(QmkNumber::RgbMatrixEffectSpeed, value); }
    // Sends `v` as the new brightness first, then hue and saturation.
    void set_qmk_rgb_matrix_color(int h, int s, int v);
    void set_qmk_led_matrix_brightness(int value) { set_qmk_number(QmkNumber::LedMatrixBrightness, value); }
    void set_qmk_led_matrix_effect(int value) { set_qmk_number(QmkNumber::LedMatrixEffect, value); }
    void set_qmk_led_matrix_effect_speed(int value) { set_qmk_number(QmkNumber::LedMatrixEffectSpeed, value); }
    void set_qmk_audio_enabled(int value) { set_qmk_number(QmkNumber::AudioEnabled, value); }
    void set_qmk_audio_clicky(int value) { set_qmk_number(QmkNumber::AudioClicky, value); }
    // Asks the keyboard to keep its current lighting across power cycles
    // (with channels: one save for each system it has, none for one its
    // firmware lacks).
    void save_rgb();

    void set_kelorgb_mode(int value);
    void set_kelorgb_speed(int value);
    // Replaces the value (brightness) part of rgb_hsv.
    void set_kelorgb_brightness(int value);
    void set_kelorgb_color(int h, int s, int v);
    // Sends the KeloRGB mode request built from the stored mode, speed and
    // colour.
    void _kelorgb_set_mode();

private:
    friend struct KeyboardTestAccess;

    // The three flags from the definition's "lighting" member; a definition
    // without it leaves them as they are.
    void set_lighting_flags(const std::optional<nlohmann::ordered_json>& definition);
    // Sends a change, then the notification of the new value.
    void change_lighting(const QByteArray& request, int retries);

    using QmkSystem = QmkLighting;
    // Audio's two values share the ids of brightness and effect.
    enum class QmkValue { Brightness, Effect, EffectSpeed, Color, AudioEnable = Brightness, AudioClicky = Effect };

    QByteArray read_lighting_value(uint8_t value_id);
    void reload_supported_effects();

    // The QMK lighting values in the keyboard's form (lighting values or
    // channel values): the request up to the data, one value read, a colour
    // read (hue, saturation), and a change.
    bool uses_channels() const;
    bool channel_form(QmkSystem system) const;
    Request qmk_request(uint8_t command, QmkSystem system, QmkValue value) const;
    // A read of a system the firmware lacks marks it missing and throws
    // MissingLighting, which ends that system's reads.
    QByteArray qmk_read(QmkSystem system, QmkValue value);
    int qmk_value(QmkSystem system, QmkValue value);
    std::pair<int, int> qmk_color(QmkSystem system);
    // Runs a system's reads, stopping at the first the firmware refuses.
    template <typename Reads>
    void read_system(QmkSystem system, Reads&& reads);
    void send_qmk_value(QmkSystem system, QmkValue value, std::initializer_list<int> data, int retries);

    // The values of one number, each with its place in the copy and its
    // retries (number_setting()).
    enum class QmkNumber {
        RgblightBrightness,
        RgblightEffect,
        RgblightEffectSpeed,
        BacklightBrightness,
        BacklightEffect,
        RgbMatrixBrightness,
        RgbMatrixEffect,
        RgbMatrixEffectSpeed,
        LedMatrixBrightness,
        LedMatrixEffect,
        LedMatrixEffectSpeed,
        AudioEnabled,
        AudioClicky,
    };
    struct QmkNumberSetting {
        QmkSystem system;
        QmkValue value;
        int ProtocolLighting::*held;
        int retries;
    };
    static const QmkNumberSetting& number_setting(QmkNumber number);
    void set_qmk_number(QmkNumber number, int value);

    KeyboardLink& link_;
    bool lighting_qmk_rgblight_ = false;
    bool lighting_qmk_backlight_ = false;
    bool lighting_qmk_rgb_matrix_ = false;
    bool lighting_qmk_led_matrix_ = false;
    bool lighting_qmk_audio_ = false;
    bool lighting_kelorgb_ = false;
    std::set<QmkLighting> missing_;
    int underglow_brightness_ = -1;
    int underglow_effect_ = -1;
    int underglow_effect_speed_ = -1;
    std::pair<int, int> underglow_color_{0, 0};
    int backlight_brightness_ = -1;
    int backlight_effect_ = -1;
    int rgb_matrix_brightness_ = -1;
    int rgb_matrix_effect_ = -1;
    int rgb_matrix_effect_speed_ = -1;
    std::pair<int, int> rgb_matrix_color_{0, 0};
    int led_matrix_brightness_ = -1;
    int led_matrix_effect_ = -1;
    int led_matrix_effect_speed_ = -1;
    int audio_enabled_ = -1;
    int audio_clicky_ = -1;
    int rgb_version_ = -1;
    int rgb_maximum_brightness_ = -1;
    std::set<int> rgb_supported_effects_;
    int rgb_mode_ = -1;
    int rgb_speed_ = -1;
    std::tuple<int, int, int> rgb_hsv_{0, 0, 0};
};

} // namespace kelo
