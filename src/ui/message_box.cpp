#include "ui/message_box.h"

#include "core/util/error.h"
#include "ui/nested_wait.h"

#include <QStringList>

namespace kelo {

namespace {

MessageBoxAnswers* installed_answers = nullptr;

QMessageBox::StandardButton escape_button(QMessageBox::StandardButtons buttons)
{
    for (const QMessageBox::StandardButton button :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Close, QMessageBox::Ok}) {
        if (buttons.testFlag(button))
            return button;
    }
    return QMessageBox::NoButton;
}

MessageBoxRequest box(QMessageBox::Icon icon, const QString& title, const QString& text,
                      QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    MessageBoxRequest request;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.buttons = buttons;
    return request;
}

} // namespace

QMessageBox::StandardButton show_message_box(QWidget* parent, const MessageBoxRequest& request)
{
    // What went wrong stays in the log after the box is closed.
    if (request.icon == QMessageBox::Critical)
        qCritical("%s", qUtf8Printable(request.text));
    else if (request.icon == QMessageBox::Warning)
        qWarning("%s", qUtf8Printable(request.text));
    if (MessageBoxAnswers* answers = MessageBoxAnswers::current())
        return answers->answer(request);
    QMessageBox message(request.icon, request.title, request.text, request.buttons, parent);
    message.setTextFormat(request.text_format);
    if (!request.detailed_text.isEmpty())
        message.setDetailedText(request.detailed_text);
    if (!request.informative_text.isEmpty())
        message.setInformativeText(request.informative_text);
    if (request.default_button != QMessageBox::NoButton)
        message.setDefaultButton(request.default_button);
    const NestedWait wait;
    const int result = message.exec();
    // exec() gives the escape button's code for a box closed by the window
    // system; anything else is one of the standard buttons offered.
    return static_cast<QMessageBox::StandardButton>(result);
}

void show_warning(QWidget* parent, const QString& title, const QString& text)
{
    show_message_box(parent, box(QMessageBox::Warning, title, text));
}

void show_information(QWidget* parent, const QString& title, const QString& text)
{
    show_message_box(parent, box(QMessageBox::Information, title, text));
}

void show_critical(QWidget* parent, const QString& title, const QString& text, Qt::TextFormat text_format)
{
    MessageBoxRequest request = box(QMessageBox::Critical, title, text);
    request.text_format = text_format;
    show_message_box(parent, request);
}

QMessageBox::StandardButton ask_question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons)
{
    return show_message_box(parent, box(QMessageBox::Question, title, text, buttons));
}

QMessageBox::StandardButton ask_destructive_question(QWidget* parent, const QString& title, const QString& text)
{
    MessageBoxRequest request = box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
    request.default_button = QMessageBox::No;
    return show_message_box(parent, request);
}

MessageBoxAnswers::MessageBoxAnswers(std::initializer_list<QMessageBox::StandardButton> answers)
    : previous_(installed_answers), answers_(answers)
{
    installed_answers = this;
}

MessageBoxAnswers::~MessageBoxAnswers()
{
    // Fixtures replaced in the middle of a test end their answers out of order: unlink this one wherever it sits,
    // or a later box would be answered by an object already gone.
    for (MessageBoxAnswers** link = &installed_answers; *link; link = &(*link)->previous_) {
        if (*link == this) {
            *link = previous_;
            return;
        }
    }
}

MessageBoxAnswers* MessageBoxAnswers::current()
{
    return installed_answers;
}

QStringList MessageBoxAnswers::texts() const
{
    QStringList out;
    for (const MessageBoxRequest& request : shown_)
        out << request.text;
    return out;
}

QMessageBox::StandardButton MessageBoxAnswers::answer(const MessageBoxRequest& request)
{
    shown_.push_back(request);
    if (answers_.empty())
        return escape_button(request.buttons);
    const QMessageBox::StandardButton answer = answers_.front();
    answers_.pop_front();
    if (!request.buttons.testFlag(answer))
        throw Error(QStringLiteral("the answer 0x%1 given in advance is not a button of the box \"%2\"")
                        .arg(QString::number(static_cast<int>(answer), 16), request.text));
    return answer;
}

} // namespace kelo
