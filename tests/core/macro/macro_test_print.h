#pragma once

#include "core/macro/macro_action.h"

#include <ostream>

namespace kelo {

// Lets GoogleTest print actions by their printed form.
inline void PrintTo(const MacroAction& action, std::ostream* os)
{
    *os << as_basic(action).repr().toStdString();
}

} // namespace kelo
