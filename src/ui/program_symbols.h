#pragma once

#include <QByteArray>

namespace kelo {

// The (mangled) name of the function of this program that holds `address`,
// from the program file's own symbol table; empty when the address lies
// outside the program, or the program file has no symbol table (stripped).
//
// The program does not export its functions for the dynamic loader, which
// would cost every start of the window time resolving them; error reports,
// the only place that needs their names, read them here instead. The table
// is read on first use and kept.
QByteArray program_function_at(const void* address);

} // namespace kelo
