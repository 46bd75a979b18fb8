#pragma once

#include "core/util/error.h"

#include <memory>

namespace kelo {

// The keyboard an operation works on was unplugged (or replaced) while the
// operation waited: it ends without writing anything more. The user is told
// once per keyboard, however many operations end this way.
class KeyboardGone : public Error {
public:
    // `told` is shared by every error of one keyboard.
    KeyboardGone(const QString& name, std::shared_ptr<bool> told);

    const char* type_name() const override { return "KeyboardGone"; }

    // True for the first error of its keyboard that asks; false afterwards.
    bool take_notice() const;

private:
    std::shared_ptr<bool> told_;
};

} // namespace kelo
