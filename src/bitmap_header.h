// bmplist: whether display.bmp's header and pixels give a listing that shows the picture.
#pragma once

#include "bmplist.h"

#include <cstddef>
#include <cstdint>

namespace bmplist {

// Room for the longest warning and hint, their terminators included.
inline constexpr std::size_t warning_text_size = 640;
inline constexpr std::size_t warning_hint_size = 480;

// A warning about display.bmp: what was found and what it means, then what to do about it.
struct bitmap_warning {
    char text[warning_text_size];
    char hint[warning_hint_size];
};

// The most warnings describe_picture writes.
inline constexpr int picture_warnings_max = 3;

// Returns the pixels of a row that count as the picture: the width that the first
// head_size bytes give where they are a BMP header of a width from 1 to 32, else 32.
std::int64_t counted_width(const unsigned char* head, std::size_t head_size);

// Writes into w why the first head_size bytes of a file of file_size bytes do not
// describe a bottom-up, one-bit BMP of 1 to 32 pixels a row with its pixels at byte
// 62 and one whole row a line, and what that means for the listing, with a hint;
// returns false, with w empty, when they do.
bool describe_header(const unsigned char* head, std::size_t head_size, std::int64_t file_size, bitmap_warning& w);

// Writes into w the warnings, with hints, about the pixels that facts counted in a
// bitmap whose header fits (most pixels set, pixels in columns 0 to 5, none set)
// and returns how many it wrote.
int describe_picture(const bitmap_facts& facts, bitmap_warning (&w)[picture_warnings_max]);

} // namespace bmplist
