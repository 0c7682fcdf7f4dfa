// bmplist: the three files, the stages and the function that folds a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace bmplist {

inline constexpr const char* bitmap_file_name = "display.bmp";
inline constexpr const char* packed_file_name = "display.out";
inline constexpr const char* listing_file_name = "display.txt";

// Bytes before the first pixel row: a one-bit BMP's headers and colour table.
inline constexpr std::int64_t pixel_data_offset = 62;
// Bytes of one pixel row: 32 pixels at one bit each.
inline constexpr std::int64_t row_bytes = 4;

// Returns how many whole rows a bitmap of size bytes holds behind its first
// pixel_data_offset bytes.
constexpr std::int64_t whole_rows(std::int64_t size)
{
    return size < pixel_data_offset ? 0 : (size - pixel_data_offset) / row_bytes;
}

// Which file an open stream holds, as the file system tells files apart
// (device and inode, or volume and file index); two names with the same
// identity are links to one file.
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool known = false;
};

// One of the run's streams: the file it holds (null when none), that file's
// size when it was opened (0 for anything but a regular file) and identity,
// and whether it has failed since; a failed stream moves no further byte.
struct run_stream {
    std::FILE* file = nullptr;
    const char* name = "";
    std::int64_t size = 0;
    file_identity identity;
    bool writing = false;
    bool failed = false;
};

// What stage 1 learns of the bitmap besides the row bytes: its first bytes,
// for the header warning, and counts over its whole rows, for the warnings
// about the picture. A pixel is one bit of a row, pixel 0 the top bit of b0.
struct bitmap_facts {
    unsigned char head[pixel_data_offset] = {};
    std::size_t head_size = 0;      // bytes of head read
    std::int64_t rows = 0;          // whole rows folded
    std::int64_t width = 32;        // pixels counted a row: the header's width, if it fits
    std::int64_t set_pixels = 0;    // set pixels among those counted
    std::int64_t early_rows = 0;    // rows with a set pixel in columns 0 to 5
    bool any_bit = false;           // whether any bit of any row is set
};

// Folds the four bytes of one pixel row, in file order, into its row byte.
std::uint8_t fold_row(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// Reads bitmap_in (open at its start) once, writes the row byte of every whole
// row to the empty packed_out, the row read last at position 0, and fills facts.
void convert_rows(run_stream& bitmap_in, run_stream& packed_out, bitmap_facts& facts);

// Writes one "$<hex>," entry per byte of packed_in to listing_out, with CR LF in place
// of the last ",", and nothing at all for an empty packed_in.
void write_listing(run_stream& packed_in, run_stream& listing_out);

// Longest preview line: 6 pixels, a space, 26 pixels, two spaces, 8 bits, two
// spaces, "$ff" and the line feed.
inline constexpr std::size_t preview_line_max = 6 + 1 + 26 + 2 + 8 + 2 + 3 + 1;

// Writes into line the preview of one row and the byte it gave, ended by "\n",
// and returns its length.
std::size_t preview_line(const unsigned char* row, std::uint8_t byte, char* line);

// Writes to preview_out one preview line per byte of packed_in, each with the
// row of bitmap_in that gave it, top row (the first byte) first.
void write_preview(run_stream& bitmap_in, run_stream& packed_in, run_stream& preview_out);

} // namespace bmplist
