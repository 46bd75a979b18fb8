#pragma once

#include <QString>
#include <QWidget>

#include <vector>

namespace kelo {

class SquareButton;

// A small clickable keyboard in the picker: one button per key of a layout kept as data (the picker's keyboards
// are layout-editor files among the resources), each standing for the registry entry named by the key's first
// label.
class DisplayKeyboard : public QWidget {
    Q_OBJECT
public:
    // `name` is one of the picker keyboards ("ansi_100", "mods_narrow", ...). Throws kelo::Error when the layout
    // cannot be read or names a keycode the registry does not know.
    explicit DisplayKeyboard(const QString& name, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    const std::vector<SquareButton*>& buttons() const { return buttons_; }
    void relabel();

signals:
    // The raw registry name of the pressed key ("LSFT(kc)" for an outer keycode).
    void keycode_changed(const QString& qmk_id);

private:
    QString name_;
    std::vector<SquareButton*> buttons_;
};

// The names of the registry entries a picker keyboard shows, key by key in layout order.
QStringList display_keyboard_keycodes(const QString& name);

} // namespace kelo
