/*
 * Answers whether a keycode passes a picker's filter: Masked asks Keycode::is_basic, Any accepts
 * whatever string it is given.
 */
#include "core/keycodes/keycode_filter.h"

#include "core/keycodes/keycode.h"

namespace kelo {

bool keycode_filter_accepts(KeycodeFilter filter, const QString& code)
{
    switch (filter) {
    case KeycodeFilter::Masked:
        return Keycode::is_basic(code);
    case KeycodeFilter::Any:
        break;
    }
    return true;
}

} // namespace kelo
