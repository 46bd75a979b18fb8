#pragma once

#include <QString>

namespace kelo {

// Path of the file `name` among the resources compiled into the core library
// (":/kelo/<name>"), readable with QFile. Registers those resources first:
// a static library's resources are linked in only when something names them,
// and core code (the connection, kelo-cli, tests) runs without the GUI's
// application context.
QString core_resource_path(const QString& name);

} // namespace kelo
