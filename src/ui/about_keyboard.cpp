#include "ui/about_keyboard.h"

#include "core/devices/keyboard_info.h"
#include "core/devices/kelo_device.h"
#include "ui/product.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kelo {

namespace {

QString runtime_version()
{
#if defined(__clang__)
    return QStringLiteral("C++%1, Clang %2").arg(__cplusplus / 100 % 100).arg(QString::fromLatin1(__clang_version__));
#elif defined(__GNUC__)
    return QStringLiteral("C++%1, GCC %2").arg(__cplusplus / 100 % 100).arg(QString::fromLatin1(__VERSION__));
#else
    return QStringLiteral("C++%1").arg(__cplusplus / 100 % 100);
#endif
}

} // namespace

AboutKeyboard::AboutKeyboard(const KeloKeyboard& device, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About %1").arg(device.title()));

    text_ = new QPlainTextEdit();
    text_->setReadOnly(true);
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    text_->setFont(font);
    text_->setPlainText(keyboard_info_text(device));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
}

QString about_kelo_text(const QString& version)
{
    const QString site = QString::fromLatin1(PRODUCT_WEBSITE);
    return QStringLiteral("Kelo %1<br>%2<br>Qt %3<br><br>"
                          "Kelo is free software under the GNU General Public License, version 2; "
                          "it comes with ABSOLUTELY NO WARRANTY.<br><br>"
                          "<a href=\"%4\">%4</a>")
        .arg(version.toHtmlEscaped(), runtime_version().toHtmlEscaped(), QString::fromLatin1(qVersion()), site);
}

} // namespace kelo
