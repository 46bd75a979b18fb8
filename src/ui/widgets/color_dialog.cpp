#include "ui/widgets/color_dialog.h"

#include <QColorDialog>

namespace kelo {

namespace {

ColorDialogAnswers* installed_answers = nullptr;

} // namespace

QDialog* ask_color(QWidget* parent, const QColor& initial, std::function<void(const QColor&)> on_finished)
{
    if (ColorDialogAnswers* answers = ColorDialogAnswers::current()) {
        on_finished(answers->answer(initial));
        return nullptr;
    }
    // Over the window, not the widget that asked: a swatch's style sheet paints it in its own colour, and a child
    // dialog would take that sheet for the whole dialog.
    auto* dialog = new QColorDialog(initial, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, on_finished = std::move(on_finished)](int result) {
        on_finished(result == QDialog::Accepted ? dialog->selectedColor() : QColor());
    });
    dialog->open();
    return dialog;
}

ColorDialogAnswers::ColorDialogAnswers(std::initializer_list<QColor> answers)
    : previous_(installed_answers), answers_(answers)
{
    installed_answers = this;
}

ColorDialogAnswers::~ColorDialogAnswers()
{
    if (installed_answers == this)
        installed_answers = previous_;
}

ColorDialogAnswers* ColorDialogAnswers::current()
{
    return installed_answers;
}

QColor ColorDialogAnswers::answer(const QColor& initial)
{
    initial_colors_.push_back(initial);
    // Once the queue is empty, further requests count as cancelled: with one queued colour, the
    // second request gets an invalid one.
    if (answers_.empty())
        return QColor();
    const QColor answer = answers_.front();
    answers_.pop_front();
    return answer;
}

} // namespace kelo
