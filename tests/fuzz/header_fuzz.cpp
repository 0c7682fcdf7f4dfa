// Any bytes as the start of display.bmp, and any file size, for the header
// description: it must end, stay in its buffers and warn with a hint or not at all.
#include "bitmap_header.h"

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
    bmplist::bitmap_warning w;
    const bool warned = bmplist::describe_header(data, head, file_size, w);
    const std::size_t text = strnlen(w.text, sizeof w.text);
    const std::size_t hint = strnlen(w.hint, sizeof w.hint);
    if (text == sizeof w.text || hint == sizeof w.hint)
        __builtin_trap();  // a text without its end
    if (warned != (text > 0) || warned != (hint > 0))
        __builtin_trap();  // a warning without a hint, or text without a warning
    const std::int64_t width = bmplist::counted_width(data, head);
    if (width < 1 || width > 32)
        __builtin_trap();
    return 0;
}
