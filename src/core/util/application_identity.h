#pragma once

#include <QString>

namespace kelo {

// The name every executable of the product runs under. kelo and kelo-cli
// share the per-user folders it names (the log, automatic backups).
inline constexpr const char* APPLICATION_NAME = "Kelo";

// The product's version, as the build states it.
QString application_version();

// Names the running application APPLICATION_NAME, with the version and no
// organisation, so that QStandardPaths gives every executable of the product
// the same per-user folders ("Kelo" below the platform's data folder).
void set_application_identity();

} // namespace kelo
