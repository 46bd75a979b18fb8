#pragma once

#include "core/keycodes/keycode_display.h"
#include "core/keycodes/keycode_filter.h"
#include "ui/widgets/display_keycode.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/tabbed_keycodes.h"

#include <optional>

namespace kelo {

// A one-key keyboard that holds one keycode, for editors whose entries are keycodes (macro actions, tap dance,
// combos, key overrides). Clicking the key opens the shared keycode tray for it; what is chosen there, or typed in
// the any-keycode dialog, becomes its keycode. A masked keycode can have its inner part edited on its own.
class SingleKeyWidget : public KeyboardWidget, public KeycodeTrayTarget, public KeymapOverrideClient {
    Q_OBJECT
public:
    explicit SingleKeyWidget(KeycodeFilter filter = keycode_filter_any, QWidget* parent = nullptr);
    ~SingleKeyWidget() override;

    const QString& keycode() const { return keycode_; }
    // Takes the keycode as it is (no inner-part handling); nothing happens for the current keycode or one the
    // filter rejects.
    void set_keycode(const QString& kc);
    void set_keycode_filter(std::optional<KeycodeFilter> filter);
    KeycodeFilter keycode_filter() const { return filter_; }

    // From the tray: a keycode chosen while this selector is served. With the inner part selected, only a basic
    // keycode is taken, and it goes inside the current outer keycode.
    void on_keycode_changed(const QString& keycode) override;
    // From the tray or a double click: asks for any keycode, starting from the selected part's keycode.
    void on_anykey() override;
    void deselect() override;
    void on_keymap_override() override;

signals:
    void changed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void show_keycode();

    KeycodeFilter filter_;
    QString keycode_ = QStringLiteral("KC_NO");
    // Last member: unregisters before the rest goes.
    std::optional<KeymapOverrideRegistration> registration_;
};

} // namespace kelo
