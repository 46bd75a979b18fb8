/*
 * Builds a dialog with a text field, a result label and OK and Cancel buttons, and keeps the label
 * and OK in step with the text. Each edit runs on_change(), which hands the text to input_ and
 * copies its verdict to the widgets; value() reads that same input_. ask() opens the dialog
 * without blocking and returns the answer through a callback.
 */
#include "ui/widgets/any_keycode_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelo {

AnyKeycodeDialog::AnyKeycodeDialog(const QString& initial, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QCoreApplication::translate("AnyKeycodeDialog", "Enter an arbitrary keycode"));

    txt_entry_ = new QLineEdit(this);
    txt_entry_->setText(initial);
    txt_entry_->setAccessibleName(QCoreApplication::translate("AnyKeycodeDialog", "Keycode"));
    // With everything selected, the first character typed replaces the initial keycode.
    txt_entry_->selectAll();
    // Long expressions stay readable, and the computed value never squeezes the field.
    txt_entry_->setMinimumWidth(txt_entry_->fontMetrics().averageCharWidth() * 40);
    lbl_computed_ = new QLabel(this);
    lbl_computed_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_computed_->setWordWrap(true);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addWidget(txt_entry_);
    column->addWidget(lbl_computed_);
    column->addWidget(buttons_);

    connect(txt_entry_, &QLineEdit::textChanged, this, &AnyKeycodeDialog::on_change);
    // The initial text was set before the connection existed, so it is evaluated by hand here,
    // after the label and buttons that on_change() uses were created.
    on_change();
}

void AnyKeycodeDialog::on_change()
{
    input_.on_change(txt_entry_->text());
    lbl_computed_->setText(input_.label_text());
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(input_.ok_enabled());
    // A wrapped label's height depends on the width, which the layout's
    // minimum does not follow: a reason grown to several lines would go on
    // under the buttons. The dialog grows to it.
    if (QLayout* column = layout(); column && column->hasHeightForWidth()) {
        // Applies the pending layout change first, so the height is measured with the new text.
        column->activate();
        const int needed = column->totalHeightForWidth(width());
        // The dialog only grows; a shorter reason later leaves its height alone.
        if (needed > height())
            resize(width(), needed);
    }
}

AnyKeycodeDialog* AnyKeycodeDialog::ask(const QString& initial, QWidget* parent,
                                        std::function<void(const QString&)> on_accepted)
{
    auto* dialog = new AnyKeycodeDialog(initial, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Accepted is 1 and Rejected is 0, so cancelling never reaches on_accepted, nor does an empty
    // value.
    connect(dialog, &QDialog::finished, dialog, [dialog, on_accepted = std::move(on_accepted)](int result) {
        if (result > 0 && !dialog->value().isEmpty())
            on_accepted(dialog->value());
    });
    dialog->open();
    return dialog;
}

} // namespace kelo
