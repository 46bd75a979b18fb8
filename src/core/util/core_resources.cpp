#include "core/util/core_resources.h"

#include <mutex>

// Outside any namespace: the registration function the resource compiler
// generates is global.
static void register_core_resources()
{
    Q_INIT_RESOURCE(core);
}

namespace kelo {

QString core_resource_path(const QString& name)
{
    static std::once_flag registered;
    std::call_once(registered, register_core_resources);
    return QStringLiteral(":/kelo/") + name;
}

} // namespace kelo
