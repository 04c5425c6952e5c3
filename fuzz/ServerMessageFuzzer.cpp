// Feeds arbitrary bytes to the gateway message decoder: it must return a message for every
// input, without a crash or a sanitizer report.
#include "wire/MessageDescription.h"
#include "wire/ServerMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const quillmark::ServerMessage message = quillmark::ServerMessage::decode(bytes);
    // Describing touches every decoded field.
    const QByteArray description = quillmark::describe(message);
    if (description.isEmpty() || description.front() != '{')
        __builtin_trap();
    return 0;
}
