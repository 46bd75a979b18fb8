/*
 * Presents each drawn key of a keyboard widget to Qt's accessibility as a child of the widget, and
 * reports selection and state changes on those children. A factory gives the widget its interface,
 * which makes one small interface per key when it is first asked for. Keys are identified
 * throughout by their position in widgets(), so the child number in an event and the number given
 * to child() mean the same key. Events leave through send(), which picks either the installed sink
 * or Qt.
 */
#include "ui/widgets/keyboard_widget_accessible.h"

#include "ui/widgets/keyboard_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <algorithm>
#include <map>
#include <utility>

namespace kelo {

namespace {

// One drawn key, known by its place in the widget's keymap order. The widget owns the keys and may replace them
// at any time; the interface therefore looks its key up on every question and is invalid once the place is gone.
class DrawnKeyAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds the widget weakly and the key only as a position: after the widget replaces its keys,
    // the same interface speaks for whichever key now has that position.
    DrawnKeyAccessible(KeyboardWidget* widget, int index) : widget_(widget), index_(index) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters because the result is a void pointer: with two base classes, the action
        // part lies at a different address from the object itself.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    // Pressing a key selects it, as a click does; a keyboard nobody selects in (a preview, the tester) has none.
    QStringList actionNames() const override
    {
        return key() && widget_->enabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        // The key() test also vouches for the widget pointer and for the index used in the next
        // line.
        if (name == pressAction() && key() && widget_->enabled())
            widget_->select(widget_->widgets()[static_cast<size_t>(index_)], false);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    bool isValid() const override { return key() != nullptr; }
    QObject* object() const override { return nullptr; }
    // The window handle stays null until the top-level window has a native window.
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(widget_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const KeyWidget* k = key();
        if (!k)
            return {};
        switch (t) {
        case QAccessible::Name:
            return KeyboardWidget::accessible_name(*k);
        case QAccessible::Description:
            return k->tooltip();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        const KeyWidget* k = key();
        if (!k)
            return {};
        const double s = widget_->get_scale();
        const QRectF b = k->bounds();
        // Key bounds are unscaled, so each corner is multiplied by the scale and rounded by
        // itself. At scale 1.5, edges at 10 and 50 land on 15 and 75.
        const QRect local(QPointF(b.left() * s, b.top() * s).toPoint(),
                          QPointF(b.right() * s, b.bottom() * s).toPoint());
        // Moving to screen coordinates shifts the rectangle but keeps its size, so mapping one
        // corner is enough.
        return QRect(widget_->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override { return QAccessible::Button; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const KeyWidget* k = key();
        // This return must come before the rest: a missing key can mean that the widget itself is
        // gone, and the lines below dereference it.
        if (!k) {
            s.invalid = true;
            return s;
        }
        // A keyboard on another tab is hidden: its keys are not there to be read or reached.
        s.invisible = !widget_->isVisible();
        s.focusable = widget_->enabled();
        s.selectable = widget_->enabled();
        // Selecting the inner part of a masked key also counts, since active_mask() is not
        // consulted.
        s.selected = widget_->active_key() == k;
        s.focused = s.selected && widget_->hasFocus();
        // The tester's switches: held down now, and pressed at least once since the reset.
        s.pressed = k->pressed();
        s.checked = k->on();
        return s;
    }

    int index() const { return index_; }

private:
    const KeyWidget* key() const
    {
        // The pointer clears itself when the widget is destroyed, and the size test covers a
        // layout that now shows fewer keys. A non-null result therefore also means that widget_
        // can be used.
        if (!widget_ || index_ < 0 || index_ >= static_cast<int>(widget_->widgets().size()))
            return nullptr;
        return widget_->widgets()[static_cast<size_t>(index_)];
    }

    QPointer<KeyboardWidget> widget_;
    int index_;
};

class KeyboardWidgetAccessible : public QAccessibleWidget {
public:
    explicit KeyboardWidgetAccessible(KeyboardWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

    ~KeyboardWidgetAccessible() override
    {
        // The children were registered with Qt under these ids, so they are deleted through Qt,
        // which also drops them from its cache.
        for (const auto& [index, id] : children_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return static_cast<int>(keyboard()->widgets().size()); }

    QAccessibleInterface* child(int index) const override
    {
        // Children made for a longer key list stay in the map after the list shrinks; this test
        // keeps them from being handed out.
        if (index < 0 || index >= childCount())
            return nullptr;
        auto it = children_.find(index);
        if (it == children_.end()) {
            auto* iface = new DrawnKeyAccessible(keyboard(), index);
            // Registering passes the interface to Qt's cache, and only the id is kept here. Later
            // calls for the same index find that id and return the same interface.
            it = children_.emplace(index, QAccessible::registerAccessibleInterface(iface)).first;
        }
        return QAccessible::accessibleInterface(it->second);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* key = dynamic_cast<const DrawnKeyAccessible*>(child);
        // A drawn key of another keyboard has a different parent and gives -1, even though its
        // index might also exist here.
        return key && key->parent() == this ? key->index() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Assistive technology asks in screen coordinates, while hit_test() expects widget
        // coordinates.
        const QPoint local = keyboard()->mapFromGlobal(QPoint(x, y));
        const KeyWidget* hit = keyboard()->hit_test(local).first;
        const auto& keys = keyboard()->widgets();
        const auto it = std::find(keys.begin(), keys.end(), hit);
        return hit && it != keys.end() ? child(static_cast<int>(it - keys.begin())) : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget by its owner wins over the generic one.
        if (t == QAccessible::Name && !keyboard()->accessibleName().isEmpty())
            return keyboard()->accessibleName();
        if (t == QAccessible::Name)
            return QCoreApplication::translate("KeyboardWidget", "Keyboard");
        return QAccessibleWidget::text(t);
    }

private:
    KeyboardWidget* keyboard() const { return static_cast<KeyboardWidget*>(widget()); }

    // Child index to Qt's id for it; mutable because child() is const but fills it on demand.
    mutable std::map<int, QAccessible::Id> children_;
};

QAccessibleInterface* factory(const QString& class_name, QObject* object)
{
    // Qt offers objects of many classes to each factory; null means that this one does not handle
    // the object. The class name is what justifies the static_cast.
    if (class_name == QLatin1String("kelo::KeyboardWidget") && object && object->isWidgetType())
        return new KeyboardWidgetAccessible(static_cast<KeyboardWidget*>(object));
    return nullptr;
}

} // namespace

void install_keyboard_widget_accessibility()
{
    // The initialiser of a local static runs on the first call only, so later calls add no second
    // factory.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

namespace {

// Returned by reference so that set_keyboard_accessibility_sink() can replace the stored pointer;
// null selects Qt.
KeyboardAccessibilitySink& sink()
{
    static KeyboardAccessibilitySink current = nullptr;
    return current;
}

bool listened()
{
    return sink() || QAccessible::isActive();
}

void send(QAccessibleEvent& event)
{
    // Callers build the event on their stack, so a sink must copy what it needs before it returns.
    if (sink())
        sink()(&event);
    else
        QAccessible::updateAccessibility(&event);
}

// The key's place among the widget's accessible children; -1 when it is not shown.
int child_of(const KeyboardWidget* widget, const KeyWidget* key)
{
    // The key is looked up by address and not read. A null key gives -1, as does one that the
    // current layout leaves out.
    const auto& keys = widget->widgets();
    const auto it = std::find(keys.begin(), keys.end(), key);
    return key && it != keys.end() ? static_cast<int>(it - keys.begin()) : -1;
}

void send_selected_changed(KeyboardWidget* widget, int child)
{
    // The flag says which state changed, not its new value, so the same event serves a key gaining
    // or losing the selection. The listener reads the value from state().
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    event.setChild(child);
    send(event);
}

} // namespace

KeyboardAccessibilitySink set_keyboard_accessibility_sink(KeyboardAccessibilitySink sink_to)
{
    return std::exchange(sink(), sink_to);
}

void notify_keyboard_widget_selection(KeyboardWidget* widget, const KeyWidget* previous)
{
    // Call this after the widget has updated its active key, which is read here as the new
    // selection. Moving from key 3 to key 5 sends a selected change for 3, one for 5, then focus
    // on 5. Moving from 3 to none sends the change for 3, its removal, and focus on the keyboard
    // if it has it.
    if (!listened())
        return;
    const int was = child_of(widget, previous);
    const int now = child_of(widget, widget->active_key());
    if (was >= 0 && was != now)
        send_selected_changed(widget, was);
    if (now < 0) {
        // Nothing is selected: the selection that ended, and the focus back on the keyboard as a whole.
        if (was >= 0) {
            QAccessibleEvent removed(widget, QAccessible::SelectionRemove);
            removed.setChild(was);
            send(removed);
        }
        if (widget->hasFocus()) {
            // With no child set, the event is about the widget itself.
            QAccessibleEvent focus(widget, QAccessible::Focus);
            send(focus);
        }
        return;
    }
    // When the same key is selected again, its state has not changed and only the focus event
    // below is sent.
    if (now != was)
        send_selected_changed(widget, now);
    QAccessibleEvent event(widget, QAccessible::Focus);
    event.setChild(now);
    send(event);
}

void notify_keyboard_widget_key_state(KeyboardWidget* widget, const KeyWidget* key, QAccessible::State changed)
{
    const int child = child_of(widget, key);
    if (!listened() || child < 0)
        return;
    // As with the selection, the flags in `changed` name the states that changed, not their new
    // values.
    QAccessibleStateChangeEvent event(widget, changed);
    event.setChild(child);
    send(event);
}

} // namespace kelo
