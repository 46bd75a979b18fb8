#pragma once

#include <QColor>

#include <deque>
#include <functional>
#include <initializer_list>
#include <vector>

class QDialog;
class QWidget;

namespace kelo {

// Lets the user pick a colour in a dialog that is window-modal over the window of `parent`
// without waiting for it, preset to `initial`. `on_finished` gets the chosen
// colour once the dialog closes, or an invalid colour when the user
// cancelled. Tests answer in advance through ColorDialogAnswers instead.
// Returns the open dialog, or null when the answer was given at once.
QDialog* ask_color(QWidget* parent, const QColor& initial, std::function<void(const QColor&)> on_finished);

// While one lives, no colour dialog opens: each request is recorded and
// answered at once with the next colour given in advance, or, when none is
// left, as cancelled (an invalid colour). The innermost one answers.
//
//     ColorDialogAnswers answers{QColor(Qt::red)};
//     swatch->click();                               // answered with red
//     EXPECT_EQ(answers.initial_colors().size(), 1u);
class ColorDialogAnswers {
public:
    ColorDialogAnswers(std::initializer_list<QColor> answers = {});
    ~ColorDialogAnswers();
    ColorDialogAnswers(const ColorDialogAnswers&) = delete;
    ColorDialogAnswers& operator=(const ColorDialogAnswers&) = delete;

    void add(const QColor& answer) { answers_.push_back(answer); }

    // The colour each dialog asked for so far was preset to, in order.
    const std::vector<QColor>& initial_colors() const { return initial_colors_; }
    int unused() const { return static_cast<int>(answers_.size()); }

    static ColorDialogAnswers* current();
    QColor answer(const QColor& initial);

private:
    ColorDialogAnswers* previous_;
    std::deque<QColor> answers_;
    std::vector<QColor> initial_colors_;
};

} // namespace kelo
