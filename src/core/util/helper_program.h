#pragma once

#include <QString>

namespace kelo {

// The path of the helper program `name` that belongs to the program at `program_file`: beside it (a build tree)
// or in ../libexec/kelo from its folder (installed). Empty when there is no such executable file.
QString helper_program(const QString& program_file, const QString& name);

} // namespace kelo
