// Any bytes as the start of a bitmap, and any file size, for the header
// description: it must end, stay in bounds, and warn with a hint or not at all.
#include "bmplist.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first eight bytes, where there are so many, give the file's size.
    std::int64_t file_size = static_cast<std::int64_t>(size);
    if (size >= 8) {
        std::memcpy(&file_size, data, sizeof file_size);
        data += 8;
        size -= 8;
    }
    const std::size_t head = size < 62 ? size : 62;
    if (const auto w = bmplist::describe_header(data, head, file_size); w && (w->text.empty() || w->hint.empty()))
        __builtin_trap();  // a warning without a text or a hint
    const std::int64_t width = bmplist::counted_width(data, head);
    if (width < 1 || width > 32)
        __builtin_trap();
    return 0;
}
