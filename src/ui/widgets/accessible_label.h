#pragma once

class QLabel;
class QWidget;

namespace kelo {

// Ties a control to the label beside it: the label becomes its buddy (a mnemonic in the label moves focus to it)
// and the control takes the label's words as its accessible name, so a screen reader says what the control sets
// rather than only its value. Qt finds a buddy's name only among the control's siblings, which a grid of labels
// and controls in different holders is not, hence the explicit name.
void name_by_label(QLabel* label, QWidget* control);

} // namespace kelo
