// bmplist: whether the start of display.bmp describes the layout the conversion assumes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmplist {

// Room enough for the longest warning describe_header writes, its terminator included.
inline constexpr std::size_t header_warning_size = 640;

// Writes into text (header_warning_size bytes) why the first got bytes of a file of
// file_size bytes do not describe a bottom-up, one-bit BMP of 1 to 32 pixels a row
// with its pixels at byte 62 and one whole row a line, and what that means for the
// listing; returns false, with text empty, when they do.
bool describe_header(const unsigned char* head, std::size_t got, std::int64_t file_size, char* text);

} // namespace bmplist
