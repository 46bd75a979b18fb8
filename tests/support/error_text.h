#pragma once

#include "core/util/error.h"

#include <functional>
#include <string>

namespace kelo::test {

// The message of the kelo::Error that `f` throws, or "(no error)".
inline std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const kelo::Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace kelo::test
