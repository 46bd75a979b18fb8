#include "ui/basic_editor.h"

namespace kelo {

void BasicEditor::rebuild(std::shared_ptr<KeloDevice> device)
{
    device_ = std::move(device);
}

} // namespace kelo
