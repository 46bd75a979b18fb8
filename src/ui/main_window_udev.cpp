// The help the window gives while no keyboard can be used: which keyboards it
// found but cannot open, the udev rule they need, and a button that installs it.

#include "core/devices/autorefresh.h"
#include "core/devices/udev_rules.h"
#include "core/util/error.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/product.h"
#include "ui/widgets/rich_text_label.h"

#include <QCoreApplication>
#include <QPushButton>

namespace kelo {

namespace {

QString tr_main(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

QString manual_link()
{
    const QString link = QString::fromLatin1(UDEV_MANUAL_PAGE);
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(link);
}

QString blocked_paragraph(const BlockedDevice& entry)
{
    const HidDescriptor& desc = entry.device->desc();
    return tr_main("Kelo found <b>%1</b> (%2:%3, %4) but cannot open it: %5.")
        .arg(entry.device->title().toHtmlEscaped(), hex4(desc.vendor_id), hex4(desc.product_id),
             QString::fromUtf8(desc.path).toHtmlEscaped(), entry.reason.toHtmlEscaped());
}

QString rule_line_html(const BlockedDevice& entry)
{
    return QStringLiteral("<tt>%1</tt>")
        .arg(udev_rule_line(entry.device->desc().vendor_id, entry.device->desc().product_id).toHtmlEscaped());
}

} // namespace

QString no_devices_text(const BlockedList& blocked, const std::optional<QString>& installed_rule)
{
    if (blocked.empty()) {
        QString text = tr_main("No devices detected. Connect a Kelo-compatible device and press \"Refresh\"<br>"
                               "or select \"File\" → \"Download VIA definitions\" in order to enable support for VIA "
                               "keyboards.");
#ifdef Q_OS_LINUX
        if (installed_rule) {
            text += tr_main("<br><br>Kelo's udev rule is installed (%1). A keyboard without Kelo's firmware needs a "
                            "line of its own there; the instructions are linked below:<br>")
                        .arg(installed_rule->toHtmlEscaped());
        } else {
            text += tr_main("<br><br>On Linux you need to set up a custom udev rule for keyboards to be detected. "
                            "Follow the instructions linked below:<br>");
        }
        text += manual_link();
#endif
        return text;
    }
    QStringList paragraphs;
    for (const BlockedDevice& entry : blocked)
        paragraphs << blocked_paragraph(entry);
    const BlockedDevice& first = blocked.front();
    if (installed_rule) {
        paragraphs << tr_main("Kelo's udev rule is installed (%1), but it does not let you open this keyboard yet. "
                              "Unplug the keyboard and plug it in again. If it still cannot be opened, the rule needs "
                              "this line for it:<br>%2<br>\"Install udev rule...\" adds it.")
                          .arg(installed_rule->toHtmlEscaped(), rule_line_html(first));
    } else {
        paragraphs << tr_main("Linux lets a program open a keyboard only with permission, which Kelo's udev rule gives "
                              "to the user at the seat. For this keyboard the rule line is:<br>%1<br>\"Install udev "
                              "rule...\" installs Kelo's rule with it (you are asked for your password).")
                          .arg(rule_line_html(first));
    }
    paragraphs << tr_main("The instructions are linked below:<br>") + manual_link();
    return paragraphs.join(QStringLiteral("<br><br>"));
}

void MainWindow::update_no_devices_help()
{
    const BlockedList& blocked = autorefresh_->blocked();
    lbl_no_devices_->setText(no_devices_text(blocked, installed_udev_rules()));
    btn_install_udev_rule_->setVisible(!blocked.empty() && !lbl_no_devices_->isHidden());
}

void MainWindow::install_udev_rule()
{
    DeviceList devices;
    for (const BlockedDevice& entry : autorefresh_->blocked())
        devices.push_back(entry.device);
    try {
        install_udev_rules(udev_rules_to_install(devices));
    } catch (const Error& e) {
        show_warning(this, tr_main("Install udev rule"), e.message());
        return;
    }
    autorefresh_->update(false, true);
    update_no_devices_help();
}

} // namespace kelo
