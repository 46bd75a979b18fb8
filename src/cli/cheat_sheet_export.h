#pragma once

#include "cli/command.h"

#include <QByteArray>
#include <QString>

namespace kelo {
class Keyboard;
}

namespace kelo::cli {

class KeyboardSession;

// The program that draws cheat sheets for kelo-cli. Drawing needs Qt's GUI and widget libraries; kelo-cli runs
// this program for "export --pdf" so that its other commands never load them.
inline constexpr const char* CHEAT_SHEET_PROGRAM = "kelo-cheat-sheet";

// Draws the cheat sheet of the keyboard as PDF bytes and counts its pages.
using CheatSheetPainter = QByteArray (*)(const Keyboard& keyboard, const QString& title, int* pages);

// Set by the cheat-sheet program only.
void set_cheat_sheet_painter(CheatSheetPainter painter);

// "export --pdf FILE": with a painter set, draws the keyboard's cheat sheet into FILE; without one, runs the
// cheat-sheet program beside this one (or in ../libexec/kelo) with the same arguments and passes on what it
// prints and its exit code.
int export_cheat_sheet(const CommandArguments& args, KeyboardSession& session, QTextStream& out, QTextStream& err);

} // namespace kelo::cli
