/*
 * Turns a keyboard layout stored as a JSON resource into a grid of keycode buttons. load_layout()
 * reads the resource anew on each call and feeds both the constructor and
 * display_keyboard_keycodes(), so names and buttons come in the same order. A click emits the name
 * taken from the key's first label, whatever text the button shows.
 */
#include "ui/widgets/display_keyboard.h"

#include "core/definition/kle_serial.h"
#include "core/util/error.h"
#include "ui/constants.h"
#include "ui/widgets/square_button.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QGridLayout>

#include <cmath>
#include <mutex>

// Outside any namespace: the registration function the resource compiler generates is global.
static void register_ui_resources()
{
    Q_INIT_RESOURCE(ui);
}

namespace kelo {

namespace {

std::vector<Key> load_layout(const QString& name)
{
    // The resources must be registered before the first ":/" path is opened; call_once does it a
    // single time, however many keyboards are loaded.
    static std::once_flag registered;
    std::call_once(registered, register_ui_resources);

    QFile file(QStringLiteral(":/kelo/picker_keyboards/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Misconfigured - no picker keyboard named %1").arg(name));
    const QByteArray text = file.readAll();
    // The last argument turns parser exceptions off, so bad JSON comes back as a discarded value
    // and is reported as an Error naming the keyboard.
    const auto rows = nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (rows.is_discarded())
        throw Error(QStringLiteral("Misconfigured - picker keyboard %1 is not valid JSON").arg(name));
    return kle::Serial().deserialize(rows).keys;
}

QString first_label(const Key& key)
{
    // A key without a first label gives an empty string and is not skipped.
    return key.labels[0].value_or(QString());
}

// Four grid cells per key unit, so that quarter-unit gaps and sizes land on whole cells.
int cells(double units)
{
    // A width of 1.25 units becomes 5 cells; rounding absorbs floating-point error that truncation
    // would turn into a lost cell.
    return static_cast<int>(std::lround(4 * units));
}

} // namespace

QStringList display_keyboard_keycodes(const QString& name)
{
    QStringList out;
    for (const Key& key : load_layout(name))
        out.append(first_label(key));
    return out;
}

DisplayKeyboard::DisplayKeyboard(const QString& name, QWidget* parent) : QWidget(parent), name_(name)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto* grid = new QGridLayout(this);
    for (const Key& key : load_layout(name)) {
        const QString qmk_id = first_label(key);
        const KeycodePtr keycode = Keycode::find_by_qmk_id(qmk_id);
        if (!keycode)
            throw Error(
                QStringLiteral("Misconfigured - picker keyboard %1 names unknown keycode %2").arg(name, qmk_id));
        SquareButton* button = make_keycode_button(keycode, this);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setContentsMargins(0, 0, 0, 0);
        // qmk_id is captured by value because the connection outlives this loop pass.
        connect(button, &QPushButton::clicked, this, [this, qmk_id] { emit keycode_changed(qmk_id); });
        // The grid takes row before column: a key at x 1.5, y 1, 1.25 wide and 1 high goes to row
        // 4, column 6, spanning 4 rows and 5 columns.
        grid->addWidget(button, cells(key.y), cells(key.x), cells(key.height), cells(key.width));
        buttons_.push_back(button);
    }
    relabel();
}

void DisplayKeyboard::relabel()
{
    relabel_buttons(buttons_);
}

} // namespace kelo
