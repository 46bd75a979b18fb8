#include "core/protocol/protocol_dynamic.h"

namespace kelo {

void ProtocolDynamic::reload_dynamic()
{
}

} // namespace kelo
