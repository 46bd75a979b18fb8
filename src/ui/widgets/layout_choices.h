#pragma once

namespace kelo {

// Which variant of each physical layout option is chosen (the layout options editor answers). Every keyboard
// drawing asks it, so that all of them show the same variants.
class LayoutChoices {
public:
    virtual ~LayoutChoices() = default;
    // The chosen variant of layout option `index`; 0 for an option nobody can choose (no such option).
    virtual int get_choice(int index) const = 0;
};

} // namespace kelo
