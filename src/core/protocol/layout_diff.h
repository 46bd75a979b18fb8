#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <vector>

namespace kelo {

class Keyboard;

// What a restore of a layout file would change on a keyboard, section by section, worked out from the same plan
// the restore writes from and the keyboard's copy (read it fresh first: the copy is what is compared with).
struct LayoutDiffSection {
    QString name;        // "Keymap", "Encoders", ...
    QString summary;     // "3 keys change", "no change", "left alone (not in the file)"
    QStringList changes; // one line per change, e.g. "layer 1, row 0, col 2: KC_A -> KC_B"
};

struct LayoutDiff {
    std::vector<LayoutDiffSection> sections;
    // What the restore would not take as the file has it (the plan's notices).
    QStringList notices;

    // True when a restore would change anything on the keyboard.
    bool differs() const;
    // The sections as text, one per line with its changes indented below; then the notices.
    QString text() const;
};

// The difference between `document` and `keyboard`. Throws as plan_layout_restore for a malformed document.
// Sends nothing.
LayoutDiff diff_layout_restore(const Keyboard& keyboard, const nlohmann::ordered_json& document);

} // namespace kelo
