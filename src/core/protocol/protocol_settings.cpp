#include "core/protocol/protocol_settings.h"

namespace kelo {

void ProtocolSettings::reload_settings()
{
}

} // namespace kelo
