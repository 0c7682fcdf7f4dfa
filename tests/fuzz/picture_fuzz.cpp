// Any counts a bitmap's rows can give, for the warnings about the picture, and
// any row and byte, for a preview line: the texts stay in their buffers, and
// a line shows exactly the row's pixels and the byte's bits.
#include "bitmap_header.h"

#include <cstring>

namespace {

std::uint64_t take(const std::uint8_t*& data, std::size_t& size)
{
    std::uint64_t v = 0;
    const std::size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

char pixel(bool set) { return set ? '#' : '.'; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Counts as convert_rows makes them: rows of a file below 2^58 bytes (more
    // than any file system holds), a width from 1 to 32, no more set pixels
    // or early rows than there are.
    bmplist::bitmap_facts facts;
    facts.rows = static_cast<std::int64_t>(take(data, size) >> 8);
    facts.width = static_cast<std::int64_t>(take(data, size) % 32 + 1);
    const std::uint64_t most = static_cast<std::uint64_t>(facts.rows) * static_cast<std::uint64_t>(facts.width);
    facts.set_pixels = static_cast<std::int64_t>(most == 0 ? 0 : take(data, size) % (most + 1));
    facts.early_rows = static_cast<std::int64_t>(take(data, size) % static_cast<std::uint64_t>(facts.rows + 1));
    facts.any_bit = facts.set_pixels > 0 || (take(data, size) & 1) != 0;
    bmplist::bitmap_warning w[bmplist::picture_warnings_max];
    const int n = bmplist::describe_picture(facts, w);
    if (n < 0 || n > bmplist::picture_warnings_max)
        __builtin_trap();
    for (int i = 0; i < n; ++i)
        if (strnlen(w[i].text, sizeof w[i].text) == sizeof w[i].text || w[i].text[0] == '\0' ||
            strnlen(w[i].hint, sizeof w[i].hint) == sizeof w[i].hint || w[i].hint[0] == '\0')
            __builtin_trap();

    // Preview lines, each from four bytes of a row and one of its byte.
    for (; size >= 5; data += 5, size -= 5) {
        char line[bmplist::preview_line_max + 8];
        std::memset(line, 0, sizeof line);
        const std::size_t length = bmplist::preview_line(data, data[4], line);
        const std::size_t digits = data[4] < 16 ? 1 : 2;
        if (length != bmplist::preview_line_max - 2 + digits || line[length - 1] != '\n' || line[length] != '\0')
            __builtin_trap();
        for (std::size_t p = 0; p < 32; ++p)
            if (line[p < 6 ? p : p + 1] != pixel(data[p / 8] >> (7 - p % 8) & 1))
                __builtin_trap();
        for (std::size_t b = 0; b < 8; ++b)
            if (line[35 + b] != pixel(data[4] >> (7 - b) & 1))
                __builtin_trap();
        if (line[6] != ' ' || std::memcmp(line + 33, "  ", 2) != 0 || std::memcmp(line + 43, "  $", 3) != 0)
            __builtin_trap();
    }
    return 0;
}
