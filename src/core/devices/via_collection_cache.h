#pragma once

#include <QString>
#include <QtGlobal>

namespace kelo {

// Name of the cached VIA definition collection in the window's cache folder.
inline constexpr char VIA_COLLECTION_CACHE_FILE[] = "via_keyboards.json";
// The most the program reads of a collection file: VIA's whole collection
// of about 2000 definitions is some megabytes.
inline constexpr qint64 VIA_COLLECTION_FILE_MAX_BYTES = qint64(64) << 20;

// The per-user cache folder of the window ("Kelo" without organisation, as
// the window names itself). Every program of the project finds the window's
// cache here, whatever name it runs under itself.
QString window_cache_path();

// The window's cached VIA definition collection (it may not exist).
QString cached_via_collection_file();

} // namespace kelo
