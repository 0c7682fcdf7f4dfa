// The page's own calls on bytes, beside the core it shares with the command:
// the header of a drawing, the layout, what each pixel reaches, a pasted
// listing read back, and a picture made one bit. Like the core, they open no file and start no thread.
#pragma once

#include "bmplist.h"
#include "picture.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bmplist {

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
// bytes, and into label the first label in it ("smiley" of "smiley: .byte" or
// "smiley .byte", the name of a C array "icon" of "uint8_t icon[] = {"), or ""
// where it has none; returns a message that names the first bad entry, or
// nothing. In a text with a "{", a C array's, numbers are read as C reads them
// (010 is 8, 0377 is 255); elsewhere a leading 0 is decimal, as assemblers read it.
std::optional<std::string> parse_listing(const std::string& text, std::vector<unsigned char>& bytes, std::string& label);
std::optional<std::string> parse_listing(const std::string& text, std::vector<unsigned char>& bytes);

// s as a JSON string, in its quotes: a quote, a backslash and every control
// character (C0 and DEL) escaped, so that no name or text a warning holds can end it or break its line.
std::string json_string(std::string_view s);

// The warnings as the page reads them, a JSON array of {kind, numbers, hint,
// narrow, repeated, text, hintText}: kind as kind_names has it, hint as
// hint_names, text and hintText the command's words (hintText "" where the
// warning is repeated). The page builds its lines from these alone.
std::string warnings_json(const std::vector<warning>& warnings);

// The names the page takes from the core: {kinds, hints, fixes, maxPictureRows},
// kind_names, hint_names and fix_names in their order, and max_picture_rows.
std::string names_json();

} // namespace bmplist
