#pragma once

#include <QString>

namespace kelo {

// Which keycodes a picker or a single-key selector offers. The inner part of a masked keycode takes only basic
// keycodes (0 to 254 in the generation in force); everywhere else any keycode goes.
enum class KeycodeFilter {
    Any,
    Masked,
};

inline constexpr KeycodeFilter keycode_filter_any = KeycodeFilter::Any;
inline constexpr KeycodeFilter keycode_filter_masked = KeycodeFilter::Masked;

bool keycode_filter_accepts(KeycodeFilter filter, const QString& code);

} // namespace kelo
