// The page's own calls on bytes, beside the core it shares with the command:
// the header of a drawing, the layout, what each pixel reaches, and a pasted
// listing read back. Like the core, they open no file and start no thread.
#pragma once

#include "bmplist.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bmplist {

// Returns the 62-byte header of a one-bit BMP, 32 pixels wide and rows high,
// bottom-up, colour 0 black and colour 1 white: the layout the conversion reads.
std::array<unsigned char, pixel_data_offset> bmp_header(std::int64_t rows);

// Writes into row (4 bytes) the row whose only set pixels are 6, 7 and 26 to
// 31 for bits 7 to 0 of byte: the layout that shows as drawn, folding to byte.
void lay_out(std::uint8_t byte, unsigned char* row);

// What a pixel of a row reaches on the display.
enum pixel_reach : unsigned char {
    reach_clear = 0,    // the pixel is not set
    reach_nothing = 1,  // set, in columns 0 to 5
    reach_one = 2,      // set, and lights one bit that no other set pixel lights
    reach_two = 3,      // set, and lights two bits
    reach_shared = 4,   // set, and lights one bit that another set pixel lights too
};

// Writes into reach the pixel_reach of each of the 32 pixels of row, pixel 0 first.
void reach_of_pixels(const unsigned char* row, unsigned char* reach);

// Reads a listing ("$82,$fd", entries of one or two hex digits, with or
// without its line end or a directive such as ".byte" before them) into
// bytes; returns a message that names the first bad entry, or nothing.
std::optional<std::string> parse_listing(const std::string& text, std::vector<unsigned char>& bytes);

} // namespace bmplist
