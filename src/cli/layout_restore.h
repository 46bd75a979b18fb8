#pragma once

#include "cli/keyboard_session.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace kelo::cli {

// Exit status of a restore that wrote the file but did not take all of it
// as it stands (the list is printed first).
inline constexpr int RESTORE_INCOMPLETE = 3;

struct RestoreChoices {
    bool yes = false;     // no question for a file of another keyboard
    bool dry_run = false; // print what would change, write nothing
    bool matches = true;  // the file is this keyboard's
    bool preview = false; // print what will change before writing
    QStringList notices;  // more of what is not taken as the file has it
};

// What a restore of `document` would change on the keyboard, led by the
// line that the file belongs to another keyboard unless it `matches`.
QString layout_diff_report(const Keyboard& keyboard, const nlohmann::ordered_json& document, const QString& title,
                           bool matches);

// The console's restore of a layout document that came from `file`: lists
// what will not be taken as it stands, asks about a file of another
// keyboard, writes the automatic backup and restores. Returns the exit
// status restore documents.
int restore_document(KeyboardSession& session, const nlohmann::ordered_json& document, const QString& file,
                     const RestoreChoices& choices, QTextStream& out);

} // namespace kelo::cli
