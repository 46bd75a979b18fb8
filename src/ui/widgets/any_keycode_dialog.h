#pragma once

#include "core/keycodes/any_keycode_input.h"

#include <QDialog>

#include <functional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace kelo {

// Lets the user type any keycode as an expression ("LT(1, KC_A)", "0x7e05") and shows at each edit what it
// computes to; OK is enabled only while the text gives a keycode.
class AnyKeycodeDialog : public QDialog {
    Q_OBJECT
public:
    // `initial` is the current keycode of the key being edited (its inner keycode when the inner part is edited).
    explicit AnyKeycodeDialog(const QString& initial, QWidget* parent = nullptr);

    // The keycode string of the text; empty while the text gives none.
    const QString& value() const { return input_.value(); }

    QLineEdit* line_edit() const { return txt_entry_; }
    QLabel* label() const { return lbl_computed_; }
    QDialogButtonBox* buttons() const { return buttons_; }

    // Opens the dialog window-modal over `parent` without waiting for it, and calls `on_accepted` with the
    // keycode once the user confirms; the dialog deletes itself when it closes.
    static AnyKeycodeDialog* ask(const QString& initial, QWidget* parent,
                                 std::function<void(const QString&)> on_accepted);

private:
    void on_change();

    AnyKeycodeInput input_;
    QLineEdit* txt_entry_ = nullptr;
    QLabel* lbl_computed_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

} // namespace kelo
