#pragma once

#include <QMessageBox>
#include <QString>

#include <deque>
#include <initializer_list>
#include <vector>

class QWidget;

namespace kelo {

// One modal message box: what it shows and the buttons it offers.
struct MessageBoxRequest {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    Qt::TextFormat text_format = Qt::AutoText;
    // Shown under "Show Details..." when not empty.
    QString detailed_text;
    // Shown under the text when not empty.
    QString informative_text;
};

// Every question and message box of the program goes through here, so that
// tests can answer them in advance (MessageBoxAnswers) instead of hunting for
// a modal window. Returns the button the user pressed; closing the box
// without a button gives its escape button, as QMessageBox does.
QMessageBox::StandardButton show_message_box(QWidget* parent, const MessageBoxRequest& request);

void show_warning(QWidget* parent, const QString& title, const QString& text);
void show_information(QWidget* parent, const QString& title, const QString& text);
void show_critical(QWidget* parent, const QString& title, const QString& text,
                   Qt::TextFormat text_format = Qt::AutoText);
QMessageBox::StandardButton ask_question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No);
// A Yes/No question whose Yes cannot be undone: Enter answers No.
QMessageBox::StandardButton ask_destructive_question(QWidget* parent, const QString& title, const QString& text);

// While one lives, no box is shown: each is recorded and answered with the
// next answer given in advance, or, when none is left, with the button a
// user closing the box would get (Cancel, No, Abort, Close or Ok, the first
// the box has). An answer that is not one of the box's buttons is a mistake
// in the test and raises kelo::Error. The innermost one answers.
//
//     MessageBoxAnswers answers{QMessageBox::Yes};
//     editor.on_restore();                       // asks, gets Yes
//     EXPECT_EQ(answers.texts(), QStringList{"Saved keymap belongs ..."});
class MessageBoxAnswers {
public:
    MessageBoxAnswers(std::initializer_list<QMessageBox::StandardButton> answers = {});
    ~MessageBoxAnswers();
    MessageBoxAnswers(const MessageBoxAnswers&) = delete;
    MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;

    void add(QMessageBox::StandardButton answer) { answers_.push_back(answer); }

    // The boxes asked for so far, in order.
    const std::vector<MessageBoxRequest>& shown() const { return shown_; }
    QStringList texts() const;
    // Answers given in advance that no box has used yet.
    int unused() const { return static_cast<int>(answers_.size()); }

    static MessageBoxAnswers* current();
    QMessageBox::StandardButton answer(const MessageBoxRequest& request);

private:
    MessageBoxAnswers* previous_;
    std::deque<QMessageBox::StandardButton> answers_;
    std::vector<MessageBoxRequest> shown_;
};

} // namespace kelo
