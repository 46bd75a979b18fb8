// Feeds arbitrary bytes to the definition reader: JSON text, or (for
// anything that does not start like JSON) either LZMA container, then loads
// and classifies the document. Seed it with compressed definitions to reach
// deep into the decoders.
#include "core/definition/definition_document.h"
#include "core/definition/keyboard_definition.h"
#include "core/util/error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    try {
        kelo::load_definition(kelo::read_definition_bytes(bytes));
    } catch (const kelo::Error&) {
    }
    return 0;
}
