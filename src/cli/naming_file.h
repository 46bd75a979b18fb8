#pragma once

#include "core/util/error.h"

#include <QString>

namespace kelo::cli {

// Runs `read` (which interprets the file at `path`) and puts the file's name
// before the message of any error it raises, so that the user learns which
// of the files they gave is wrong and what is wrong with it.
template <typename Read>
auto naming_file(const QString& path, Read&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const Error& e) {
        throw Error(path + QStringLiteral(": ") + e.message());
    }
}

} // namespace kelo::cli
