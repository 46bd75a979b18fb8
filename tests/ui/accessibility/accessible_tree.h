#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kelo::test {

// The interactive controls a screen reader would reach in `root`'s accessible tree and could not name: the user
// hears only "button" or "edit". Subtrees that report themselves invisible are not walked (nobody can reach them).
// A combo box needs a label of its own (a labelled-by relation, which is how Qt names a combo box on Linux, where
// its name is its current value), or an accessible name that is not its value.
// Each entry reads "role class 'object name'" so that a failure says where to look.
inline void collect_unnamed(QAccessibleInterface* iface, QStringList& out, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible || state.offscreen)
        return;
    const QAccessible::Role role = iface->role();
    bool interactive = false;
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::Window:
        interactive = true;
        break;
    default:
        break;
    }
    if (interactive && !state.disabled) {
        const QString name = iface->text(QAccessible::Name).trimmed();
        bool unnamed = name.isEmpty();
        if (role == QAccessible::ComboBox) {
            bool labelled = false;
            for (const auto& [label, relation] : iface->relations(QAccessible::Label))
                labelled = labelled || (label && !label->text(QAccessible::Name).trimmed().isEmpty());
            const auto* widget = qobject_cast<const QWidget*>(iface->object());
            const QString own = widget ? widget->accessibleName().trimmed() : QString();
            unnamed = !labelled && (own.isEmpty() || own == iface->text(QAccessible::Value).trimmed());
        }
        if (unnamed) {
            QObject* object = iface->object();
            out << QStringLiteral("%1 %2 '%3'")
                       .arg(int(role), 0, 16)
                       .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"),
                            object ? object->objectName() : QString());
        }
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collect_unnamed(iface->child(i), out, depth + 1);
}

inline QStringList unnamed_controls(QWidget* root)
{
    QAccessible::setActive(true);
    QStringList out;
    collect_unnamed(QAccessible::queryAccessibleInterface(root), out);
    return out;
}

} // namespace kelo::test
