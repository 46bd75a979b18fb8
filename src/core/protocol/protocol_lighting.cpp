#include "core/protocol/protocol_lighting.h"

namespace kelo {

void ProtocolLighting::reload_persistent_rgb()
{
}

void ProtocolLighting::reload_rgb()
{
}

} // namespace kelo
