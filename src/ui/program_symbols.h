#pragma once

#include <QByteArray>

namespace kelo {

// The (mangled) name of the function of this program that holds `address`,
// from the program file's own symbol table or, for a stripped program, from
// its debug file under /usr/lib/debug/.build-id/ (the dbgsym package); empty
// when the address lies outside the program or no symbol table is found.
//
// The program does not export its functions for the dynamic loader, which
// would cost every start of the window time resolving them; error reports,
// the only place that needs their names, read them here instead. The table
// is read on first use and kept.
QByteArray program_function_at(const void* address);

// For an address inside the program's code, its offset and the program's
// build id ("+0x1f2e3 (build-id 9a8b...)"), which name the place exactly
// given the matching debug file; empty outside the program.
QByteArray program_address_text(const void* address);

// The program's GNU build id as hexadecimal; empty when it has none.
QByteArray program_build_id();

} // namespace kelo
