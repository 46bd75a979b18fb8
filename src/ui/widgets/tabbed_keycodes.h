#pragma once

#include "core/keycodes/keycode_display.h"
#include "core/keycodes/keycode_filter.h"

#include <QWidget>

class QLineEdit;

namespace kelo {

class FilteredTabbedKeycodes;
class KeycodeSearchResults;

// What the keycode tray serves: a single-key selector, which takes the keycodes chosen in the tray and lets go of
// its selection when the tray moves on to another one or closes.
class KeycodeTrayTarget {
public:
    // A target that goes away while the tray serves it is forgotten by the tray.
    virtual ~KeycodeTrayTarget();
    virtual void on_keycode_changed(const QString& keycode) = 0;
    virtual void on_anykey() = 0;
    virtual void deselect() = 0;
};

// The keycode picker: pages of keycode buttons by category, one set for any keycode and one for basic keycodes
// (the inner part of a masked keycode), of which one is shown, and a search field over every keycode the open
// keyboard has. One picker of the program is the tray at the bottom of the main window, which single-key
// selectors open.
//
// Its widgets are made when it is first shown (or asked for): until then a picker costs nothing, which matters
// for the start of the program, where neither the tray nor the editor's picker is on screen.
class TabbedKeycodes : public QWidget, public KeymapOverrideClient {
    Q_OBJECT
public:
    explicit TabbedKeycodes(QWidget* parent = nullptr);
    ~TabbedKeycodes() override;

    // Remakes the buttons from the registry as it stands; call after a keyboard has been opened. A picker not made
    // yet reads the registry when it is made.
    void recreate_keycode_buttons();
    // Shows the basic keycodes for keycode_filter_masked, every keycode otherwise.
    void set_keycode_filter(KeycodeFilter filter);
    KeycodeFilter keycode_filter() const { return filter_; }

    // Makes this picker the tray: what is chosen in it goes to the selector it serves.
    void make_tray();
    bool is_tray() const { return is_tray_; }
    KeycodeTrayTarget* target() const { return target_; }

    // Shows this tray for a selector with the filter the selector needs; a selector it served before is deselected.
    void serve(KeycodeTrayTarget* target, KeycodeFilter filter = keycode_filter_any);
    // Deselects the selector this tray serves and hides it.
    void dismiss();

    // The tray (null while there is none). Whoever can reach the window's host asks it for the tray
    // (EditorHost::keycode_tray()); these are for the selectors and pages that are built without one.
    static TabbedKeycodes* tray();
    // serve() and dismiss() on the tray; nothing while there is none.
    static void open_tray(KeycodeTrayTarget* target, KeycodeFilter filter = keycode_filter_any);
    static void close_tray();
    // Called by a target that goes away: the tray stops serving it, without calling it.
    static void forget_target(KeycodeTrayTarget* target);

    void on_keymap_override() override;

    // The picker's pages scroll, so beside a keyboard it asks only for its minimum and takes what is left: asking
    // for a whole page squeezed the keyboard above it into scroll bars in a window that had room for both.
    QSize sizeHint() const override;
    void setVisible(bool visible) override;
    // The tray asks for room for TRAY_MINIMUM_ROWS rows of keys (up to a share of the screen): squeezed to its
    // own minimum under a tall keyboard it showed a single row.
    QSize minimumSizeHint() const override;
    static constexpr int TRAY_MINIMUM_ROWS = 3;

    // Whether the widgets have been made; the accessors below make them.
    bool built() const { return built_; }
    FilteredTabbedKeycodes* all_keycodes();
    FilteredTabbedKeycodes* basic_keycodes();
    QLineEdit* search_field();
    KeycodeSearchResults* search_results();

signals:
    // A keycode was chosen, in its canonical form.
    void keycode_changed(const QString& keycode);
    // The "Any" button was pressed.
    void anykey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensure_built();
    void on_keycode_changed(const QString& code);
    void update_search();
    void choose_first_match();
    void show_current_page();

    KeycodeFilter filter_ = keycode_filter_any;
    bool built_ = false;
    bool is_tray_ = false;
    KeycodeTrayTarget* target_ = nullptr;
    QLineEdit* search_field_ = nullptr;
    FilteredTabbedKeycodes* all_keycodes_ = nullptr;
    FilteredTabbedKeycodes* basic_keycodes_ = nullptr;
    KeycodeSearchResults* search_results_ = nullptr;
};

} // namespace kelo
