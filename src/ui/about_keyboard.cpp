/*
 * Fills a read-only dialog with the text keyboard_info_text() gives for one keyboard, and builds
 * the rich text of the program's own about box. The dialog takes its text once, in the
 * constructor, and derives its size from that text and the font. The about box text names the
 * compiler through runtime_version().
 */
#include "ui/about_keyboard.h"

#include "core/devices/kelo_device.h"
#include "core/devices/keyboard_info.h"
#include "ui/product.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>

#include <QVBoxLayout>
#include <algorithm>

namespace kelo {

namespace {

// __cplusplus holds a year and month: 202002 / 100 is 2020, and % 100 leaves 20, shown as C++20.
// Clang is tested first because it defines __GNUC__ too.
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
    const QString text = keyboard_info_text(device);
    text_->setPlainText(text);
    // Lines stay whole; the dialog opens large enough to show the whole
    // text where the screen has room, and scrolls where it has not.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFontMetrics metrics(text_->font());
    int widest = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Spare room is four average characters plus the scroll bar across, and three lines down: 20
    // lines of text ask for 23 line spacings.
    const QSize wanted(widest + 4 * metrics.averageCharWidth() + text_->verticalScrollBar()->sizeHint().width(),
                       (static_cast<int>(lines.size()) + 3) * metrics.lineSpacing());
    const QRect screen = parent && parent->screen() ? parent->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // Caps the minimum at three quarters of the screen; the 1024 x 768 fallback gives at most 768
    // x 576.
    text_->setMinimumSize(wanted.boundedTo(screen.size() * 3 / 4));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
}

QString about_kelo_text(const QString& version)
{
    const QString site = QString::fromLatin1(PRODUCT_WEBSITE);
    // One arg() call fills all markers together, so a percent sign inside the version is not taken
    // for a marker. %4 serves as both link target and link text.
    return QStringLiteral("Kelo %1<br>%2<br>Qt %3<br><br>"
                          "Kelo is free software under the GNU General Public License (GPL-2.0-or-later); "
                          "it comes with ABSOLUTELY NO WARRANTY.<br><br>"
                          "<a href=\"%4\">%4</a>")
        .arg(version.toHtmlEscaped(), runtime_version().toHtmlEscaped(), QString::fromLatin1(qVersion()), site);
}

} // namespace kelo
