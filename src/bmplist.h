// bmplist: the three files, the two stages and the function that folds a row.
#pragma once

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

// One of the run's streams: the file it holds (null when none), that file's
// size when it was opened (0 for anything but a regular file), and whether it
// has failed since; a failed stream moves no further byte.
struct run_stream {
    std::FILE* file = nullptr;
    const char* name = "";
    std::int64_t size = 0;
    bool failed = false;
};

// Folds the four bytes of one pixel row, in file order, into its row byte.
std::uint8_t fold_row(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// Writes the row byte of every whole row of bitmap_in (open at its end) to the empty
// packed_out, the row read last at position 0.
void convert_rows(run_stream& bitmap_in, run_stream& packed_out);

// Writes one "$<hex>," entry per byte of packed_in to listing_out, with CR LF in place
// of the last ",", and nothing at all for an empty packed_in.
void write_listing(run_stream& packed_in, run_stream& listing_out);

} // namespace bmplist
