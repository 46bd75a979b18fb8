/*
 * Keeps the device an editor works on and hands out its connection, null without a device, and its
 * host, which must be set first.
 */
#include "ui/basic_editor.h"

#include "core/devices/kelo_device.h"
#include "core/util/error.h"

namespace kelo {

void BasicEditor::rebuild(std::shared_ptr<KeloDevice> device)
{
    device_ = std::move(device);
}

Keyboard* BasicEditor::keyboard() const
{
    return device_ ? device_->keyboard() : nullptr;
}

EditorHost& BasicEditor::host() const
{
    if (!host_)
        throw Error("the editor is not placed in a window");
    return *host_;
}

} // namespace kelo
