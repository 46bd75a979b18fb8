#include "ui/editors/custom_menu/custom_menu_editor.h"

#include "core/definition/custom_menu.h"
#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "core/util/error.h"
#include "ui/editor_host.h"
#include "ui/editors/lighting/lighting_handlers.h"
#include "ui/make_scrollable.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/color_dialog.h"
#include "ui/widgets/single_key_widget.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace kelo {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("CustomMenu", text);
}

QByteArray big_endian(int value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xFF);
    return bytes;
}

// The keyboard's hue and saturation bytes as a colour at full value.
QColor color_of(const QByteArray& value)
{
    return QColor::fromHsv(static_cast<uint8_t>(value[0]) * 359 / 255, static_cast<uint8_t>(value[1]), 255);
}

QString number_text(const CustomControl& control, int value)
{
    return control.unit.isEmpty() ? QString::number(value) : QStringLiteral("%1 %2").arg(value).arg(control.unit);
}

bool has_control(const std::vector<CustomMenuItem>& items)
{
    return std::any_of(items.begin(), items.end(),
                       [](const CustomMenuItem& item) { return item.control >= 0 || has_control(item.items); });
}

} // namespace

CustomMenuEditor::CustomMenuEditor(int menu_index) : menu_index_(menu_index)
{
}

CustomMenuEditor::~CustomMenuEditor() = default;

const CustomMenu* CustomMenuEditor::menu() const
{
    const Keyboard* kb = keyboard();
    if (!kb || !kb->custom_menus().available())
        return nullptr;
    const std::vector<CustomMenu>& menus = kb->custom_menus().menus().menus;
    return menu_index_ < static_cast<int>(menus.size()) ? &menus[static_cast<size_t>(menu_index_)] : nullptr;
}

bool CustomMenuEditor::valid() const
{
    // A menu with nothing understood in it gets no empty tab.
    const CustomMenu* shown = menu();
    if (!shown || !has_control(shown->sections))
        return false;
    const ProtocolCustomMenus& menus = keyboard()->custom_menus();
    return !shown->condition ||
           shown->condition->evaluate([&menus](const QString& name) { return menus.condition_value(name); });
}

QString CustomMenuEditor::tab_title() const
{
    const CustomMenu* shown = menu();
    return shown ? shown->label : QString();
}

void CustomMenuEditor::rebuild(std::shared_ptr<KeloDevice> device)
{
    BasicEditor::rebuild(std::move(device));
    rows_.clear();
    groups_.clear();
    if (page_) {
        removeWidget(page_);
        delete page_;
        page_ = nullptr;
    }
    if (!valid())
        return;
    build();
    show_values();
}

void CustomMenuEditor::custom_values_changed()
{
    if (!busy_)
        show_values();
}

void CustomMenuEditor::lighting_changed()
{
    const bool stock_channels =
        std::any_of(rows_.begin(), rows_.end(), [](const Row& row) { return row.control->channel != 0; });
    if (busy_ || !stock_channels)
        return;
    // The Lighting tab changed values this menu shows too.
    try {
        const QScopedValueRollback<bool> busy(busy_, true);
        for (int channel = 1; channel <= 5; ++channel)
            keyboard()->custom_menus().reload_custom_values(channel);
    } catch (const std::exception& e) {
        qWarning("Reading the menu's lighting values failed: %s", e.what());
    }
    show_values();
}

void CustomMenuEditor::keyboard_reloaded()
{
    // The re-read has just read the lighting channels too.
    custom_values_changed();
}

void CustomMenuEditor::build()
{
    auto* layout = new QVBoxLayout();
    for (const CustomMenuItem& section : menu()->sections) {
        auto* box = new QGroupBox(section.title);
        auto* grid = new QGridLayout(box);
        // Label, control, a range's number, then the room left over; labels
        // of every section line up.
        grid->setColumnMinimumWidth(0, 240);
        grid->setColumnStretch(3, 1);
        std::vector<const ShowIf*> around;
        if (menu()->condition)
            around.push_back(&*menu()->condition);
        if (section.condition)
            around.push_back(&*section.condition);
        groups_.push_back({box, around});
        if (section.control >= 0)
            add_control(keyboard()->custom_menus().menus().controls[static_cast<size_t>(section.control)], grid);
        else
            add_items(section.items, grid, around);
        layout->addWidget(box);
    }
    layout->addStretch();
    page_ = make_scrollable(layout);
    addWidget(page_);
    // A widget added to a shown tab would only be shown later, from the event
    // loop; shown now, the rows' own visibility holds at once.
    if (page_->parentWidget())
        page_->show();
}

void CustomMenuEditor::add_items(const std::vector<CustomMenuItem>& items, QGridLayout* grid,
                                 std::vector<const ShowIf*> around)
{
    const std::vector<CustomControl>& controls = keyboard()->custom_menus().menus().controls;
    for (const CustomMenuItem& item : items) {
        if (item.control >= 0) {
            add_control(controls[static_cast<size_t>(item.control)], grid);
            continue;
        }
        // A nested group: a title of its own where it has one, its rows in
        // the same grid (their conditions carry the group's).
        std::vector<const ShowIf*> inner = around;
        if (item.condition)
            inner.push_back(&*item.condition);
        if (!item.title.isEmpty()) {
            auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(item.title.toHtmlEscaped()));
            grid->addWidget(title, grid->rowCount(), 0, 1, 3);
            groups_.push_back({title, inner});
        }
        add_items(item.items, grid, inner);
    }
}

void CustomMenuEditor::add_control(const CustomControl& control, QGridLayout* grid)
{
    const int at = grid->rowCount();
    Row row{&control, new QLabel(control.label), nullptr, nullptr};
    // Only long labels wrap; short ones stay on one line.
    row.label->setWordWrap(control.label.size() > 40);
    const auto slot = [](const char* where, auto&& f) { return guarded(where, std::forward<decltype(f)>(f)); };
    switch (control.type) {
    case CustomControlType::Keycode: {
        auto* key = new SingleKeyWidget();
        connect(key, &SingleKeyWidget::changed, this, slot("CustomMenuEditor::keycode", [this, key, &control] {
                    write(control, big_endian(keyboard()->keycodes()->deserialize(key->keycode()), 2));
                }));
        row.editor = key;
        break;
    }
    case CustomControlType::Range: {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(control.minimum, control.maximum);
        row.number = new QLabel();
        row.number->setMinimumWidth(row.number->fontMetrics().horizontalAdvance(number_text(control, 88888)));
        QLabel* number = row.number;
        connect(slider, &QSlider::valueChanged, this,
                slot("CustomMenuEditor::range", [this, slider, number, &control](int value) {
                    number->setText(number_text(control, value));
                    // While dragged, each step is sent; the save waits for the release.
                    write(control, big_endian(value, control.value_size()), !slider->isSliderDown());
                }));
        connect(slider, &QSlider::sliderReleased, this, slot("CustomMenuEditor::release", [this] { save(); }));
        row.editor = slider;
        break;
    }
    case CustomControlType::Toggle: {
        auto* box = new QCheckBox();
        connect(box, &QCheckBox::toggled, this, slot("CustomMenuEditor::toggle", [this, &control](bool on) {
                    write(control, on ? control.on : control.off);
                }));
        row.editor = box;
        break;
    }
    case CustomControlType::Dropdown: {
        auto* list = new QComboBox();
        for (const auto& [label, value] : control.choices)
            list->addItem(label, value);
        connect(list, qOverload<int>(&QComboBox::currentIndexChanged), this,
                slot("CustomMenuEditor::dropdown", [this, list, &control](int index) {
                    if (index >= 0)
                        write(control, big_endian(list->itemData(index).toInt(), 1));
                }));
        row.editor = list;
        break;
    }
    case CustomControlType::Color: {
        SwatchButton* swatch = make_swatch();
        connect(swatch, &SwatchButton::clicked, this, slot("CustomMenuEditor::color", [this, swatch, &control] {
                    ask_color(swatch, swatch_color(swatch),
                              guarded("CustomMenuEditor::color_chosen", [this, &control](const QColor& color) {
                                  if (!color.isValid())
                                      return;
                                  const HsvBytes hsv = hsv_bytes(color);
                                  write(control, big_endian(hsv.h << 8 | hsv.s, 2));
                              }));
                }));
        row.editor = swatch;
        break;
    }
    case CustomControlType::Button: {
        // A "&" of the definition is text, not a shortcut mark.
        auto* button = new QPushButton(QString(control.label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        row.label->clear();
        connect(button, &QPushButton::clicked, this,
                slot("CustomMenuEditor::button", [this, &control] { press(control); }));
        row.editor = button;
        break;
    }
    case CustomControlType::Label:
        row.editor = new QLabel();
        break;
    }
    grid->addWidget(row.label, at, 0);
    grid->addWidget(row.editor, at, 1, Qt::AlignLeft);
    if (control.type == CustomControlType::Range)
        row.editor->setMinimumWidth(320);
    if (row.number)
        grid->addWidget(row.number, at, 2);
    rows_.push_back(row);
}

const CustomMenuEditor::Row* CustomMenuEditor::row(const QString& name) const
{
    for (const Row& r : rows_) {
        if (r.control->name == name)
            return &r;
    }
    return nullptr;
}

bool CustomMenuEditor::row_shown(const Row& row) const
{
    return keyboard()->custom_menus().shown(*row.control);
}

void CustomMenuEditor::show_values()
{
    if (!keyboard())
        return;
    const ProtocolCustomMenus& menus = keyboard()->custom_menus();
    const KeycodeRegistry& keycodes = *keyboard()->keycodes();
    for (const Row& row : rows_) {
        const CustomControl& control = *row.control;
        const std::optional<QByteArray> value = menus.value(control);
        const QSignalBlocker blocker(row.editor);
        const bool served = value || !control.readable();
        row.editor->setEnabled(served);
        row.editor->setToolTip(served ? QString() : translated("The keyboard's firmware does not serve this value."));
        if (!value)
            continue;
        const int number = static_cast<int>(custom_value_number(*value));
        switch (control.type) {
        case CustomControlType::Keycode:
            static_cast<SingleKeyWidget*>(row.editor)->set_keycode(keycodes.serialize(number));
            break;
        case CustomControlType::Range:
            static_cast<QSlider*>(row.editor)->setValue(number);
            // The keyboard's own number, also when it lies outside the bounds.
            row.number->setText(number_text(control, number));
            break;
        case CustomControlType::Toggle:
            static_cast<QCheckBox*>(row.editor)->setChecked(*value == control.on);
            break;
        case CustomControlType::Dropdown: {
            auto* list = static_cast<QComboBox*>(row.editor);
            int index = list->findData(number);
            if (index < 0) {
                // A value no choice names is shown as it is, not as a choice it is not.
                list->addItem(translated("Value %1").arg(number), number);
                index = list->count() - 1;
            }
            list->setCurrentIndex(index);
            break;
        }
        case CustomControlType::Color:
            set_swatch_color(static_cast<SwatchButton*>(row.editor), color_of(*value));
            break;
        default:
            break;
        }
    }
    apply_conditions();
}

void CustomMenuEditor::apply_conditions()
{
    const ProtocolCustomMenus& menus = keyboard()->custom_menus();
    const auto lookup = [&menus](const QString& name) { return menus.condition_value(name); };
    for (const Row& row : rows_) {
        const bool shown = menus.shown(*row.control);
        row.label->setVisible(shown);
        row.editor->setVisible(shown);
        if (row.number)
            row.number->setVisible(shown);
    }
    for (const Group& group : groups_) {
        bool shown = true;
        for (const ShowIf* condition : group.conditions)
            shown = shown && condition->evaluate(lookup);
        group.widget->setVisible(shown);
    }
}

void CustomMenuEditor::write(const CustomControl& control, const QByteArray& value, bool save_after)
{
    Keyboard* kb = keyboard();
    if (!kb)
        return;
    try {
        {
            const QScopedValueRollback<bool> busy(busy_, true);
            kb->set_custom_value(control, value);
        }
        if (save_after)
            save();
    } catch (const std::exception& e) {
        failed(QString::fromUtf8(e.what()));
        return;
    }
    // Conditions may name the value just written.
    apply_conditions();
}

void CustomMenuEditor::press(const CustomControl& control)
{
    try {
        keyboard()->custom_menus().press_custom_button(control);
    } catch (const std::exception& e) {
        failed(QString::fromUtf8(e.what()));
    }
}

void CustomMenuEditor::save()
{
    try {
        keyboard()->custom_menus().save_custom_values();
    } catch (const std::exception& e) {
        failed(QString::fromUtf8(e.what()));
    }
}

// The copy keeps what the keyboard held before the failed write: the rows go
// back to it.
void CustomMenuEditor::failed(const QString& error)
{
    show_values();
    if (!has_host())
        throw Error(error);
    host().show_error(error);
}

} // namespace kelo
