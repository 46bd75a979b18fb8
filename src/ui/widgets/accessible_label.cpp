#include "ui/widgets/accessible_label.h"

#include <QLabel>
#include <QTextDocument>

namespace kelo {

void name_by_label(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    QString text = label->text();
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    // A mnemonic's ampersand is not read out; a doubled one is a literal "&".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    control->setAccessibleName(text.trimmed());
}

} // namespace kelo
