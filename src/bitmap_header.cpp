// The header of display.bmp, read only to warn: the conversion never depends on it.
#include "bitmap_header.h"

#include "bmplist.h"

#include <cstdarg>
#include <cstdio>

namespace bmplist {
namespace {

std::uint32_t unsigned_at(const unsigned char* p, int n)
{
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

std::int64_t signed_at(const unsigned char* p)
{
    return static_cast<std::int32_t>(unsigned_at(p, 4));
}

// Text appended piece by piece: a list of differences, then after "; " a list
// of what they mean, a ", " between the pieces of each.
struct phrase_list {
    char* text;
    std::size_t used = 0;
    int count = 0;

    void add(const char* format, ...)
    {
        const char* separator = count++ == 0 ? "" : ", ";
        append("%s", separator);
        va_list args;
        va_start(args, format);
        if (used < header_warning_size) {
            const int n = std::vsnprintf(text + used, header_warning_size - used, format, args);
            used += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        va_end(args);
    }
    void begin_meanings()
    {
        append("%s", "; ");
        count = 0;
    }
    void append(const char* format, const char* s)
    {
        if (used < header_warning_size) {
            const int n = std::snprintf(text + used, header_warning_size - used, format, s);
            used += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }
};

} // namespace

bool describe_header(const unsigned char* head, std::size_t got, std::int64_t file_size, char* text)
{
    text[0] = '\0';
    phrase_list found{text};
    const std::int64_t rows = file_size < pixel_data_offset ? 0 : (file_size - pixel_data_offset) / row_bytes;
    const char* no_rows = "the listing is empty";

    if (got < static_cast<std::size_t>(pixel_data_offset)) {
        if (got == 0)
            found.add("an empty file, not a BMP");
        else
            found.add("only %lu bytes: not a BMP file (that takes at least 62)", static_cast<unsigned long>(got));
        found.begin_meanings();
        found.add(no_rows);
        return true;
    }
    if (head[0] != 'B' || head[1] != 'M') {
        found.add("not a BMP file");
        found.begin_meanings();
        found.add(rows > 0 ? "its bytes from 62 on are listed as pixel rows all the same" : no_rows);
        return true;
    }

    const std::uint32_t offset = unsigned_at(head + 10, 4);
    const std::uint32_t info_size = unsigned_at(head + 14, 4);
    const std::int64_t width = signed_at(head + 18);
    const std::int64_t height = signed_at(head + 22);
    const std::uint32_t planes = unsigned_at(head + 26, 2);
    const std::uint32_t bits = unsigned_at(head + 28, 2);
    const std::uint32_t compression = unsigned_at(head + 30, 4);

    bool misread = false;  // a field that makes the rows other than 32 one-bit pixels at byte 62
    if (offset != pixel_data_offset) {
        found.add("pixels at byte %lu instead of 62", static_cast<unsigned long>(offset));
        misread = true;
    }
    if (info_size != 40) {
        found.add(info_size == 108 || info_size == 124
                      ? "a %lu-byte information header instead of 40 (it holds colour-space information)"
                      : "a %lu-byte information header instead of 40",
                  static_cast<unsigned long>(info_size));
        misread = true;
    }
    if (width < 1 || width > 32) {
        found.add("%lld pixels wide instead of 1 to 32", static_cast<long long>(width));
        misread = true;
    }
    if (height == 0) {
        found.add("a height of 0 instead of at least 1");
        misread = true;
    }
    if (height < 0)
        found.add("top-down (height %lld) instead of bottom-up", static_cast<long long>(height));
    if (planes != 1) {
        found.add("%lu planes instead of 1", static_cast<unsigned long>(planes));
        misread = true;
    }
    if (bits != 1) {
        found.add("%lu bits per pixel instead of 1", static_cast<unsigned long>(bits));
        misread = true;
    }
    if (compression != 0) {
        found.add("compression %lu instead of 0 (none)", static_cast<unsigned long>(compression));
        misread = true;
    }
    const std::int64_t lines = height < 0 ? -height : height;
    if (lines != 0 && rows != lines)
        found.add("%lld whole rows behind byte 62 instead of the %lld of its height", static_cast<long long>(rows),
                  static_cast<long long>(lines));
    if (found.count == 0)
        return false;

    found.begin_meanings();
    if (misread) {
        found.add(rows > 0 ? "the listing does not show the picture: it is converted as if rows of 32 one-bit "
                             "pixels started at byte 62"
                           : no_rows);
        return true;
    }
    if (height < 0)
        found.add("the rows come out bottom row first");
    const char* end = height < 0 ? "bottom" : "top";
    if (rows + 1 == lines)
        found.add("the %s row is missing", end);
    else if (rows < lines)
        found.add("the %s %lld rows are missing", end, static_cast<long long>(lines - rows));
    if (rows == lines + 1)
        found.add("1 row of trailing data is listed as a pixel row");
    else if (rows > lines)
        found.add("%lld rows of trailing data are listed as pixel rows", static_cast<long long>(rows - lines));
    return true;
}

} // namespace bmplist
