#pragma once

// The parts of a definition that a connection keeps after the document is
// read; apart from keyboard_definition.h so that holding them costs no JSON.

#include <QString>
#include <QStringList>

#include <optional>

namespace kelo {

// One entry of "layouts.labels": an on/off option (a plain title) or a choice
// among named variants.
struct LayoutLabel {
    QString title;
    std::optional<QStringList> choices; // absent for an on/off option

    bool operator==(const LayoutLabel&) const = default;
};

// One entry of "customKeycodes"; each member may be missing.
struct CustomKeycode {
    std::optional<QString> name;
    std::optional<QString> title;
    std::optional<QString> shortName;

    bool operator==(const CustomKeycode&) const = default;
};

} // namespace kelo
