#include "ui/basic_editor.h"

#include "core/devices/kelo_device.h"

namespace kelo {

void BasicEditor::rebuild(std::shared_ptr<KeloDevice> device)
{
    device_ = std::move(device);
}

Keyboard* BasicEditor::keyboard() const
{
    const auto* entry = dynamic_cast<const KeloKeyboard*>(device_.get());
    return entry ? entry->keyboard() : nullptr;
}

} // namespace kelo
