#include "core/protocol/protocol_combo.h"

namespace kelo {

void ProtocolCombo::reload_combo()
{
}

} // namespace kelo
