// bmplist's core: the conversion of a bitmap's bytes, held in memory by the
// caller, into row bytes, listing text, preview lines and warnings, which the
// command and the page share. It opens no file and starts no thread; the
// caller passes every block of bytes, and only the warnings' strings are
// allocated here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bmplist {

// Bytes before the first pixel row: a one-bit BMP's headers and colour table.
inline constexpr std::int64_t pixel_data_offset = 62;
// Bytes of one pixel row: 32 pixels at one bit each.
inline constexpr std::int64_t row_bytes = 4;

// Returns how many whole rows a bitmap of size bytes holds behind its first pixel_data_offset bytes.
constexpr std::int64_t whole_rows(std::int64_t size) { return size < pixel_data_offset ? 0 : (size - pixel_data_offset) / row_bytes; }

// Returns the row byte of the four bytes of one pixel row, in file order (the
// fold fold_rows makes of each row, declared for the tests' worked values).
std::uint8_t fold_row(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// Folds the n rows at rows (4 n bytes, in file order) into n row bytes in display order: row i to out[n - 1 - i].
void fold_rows(const unsigned char* rows, std::size_t n, unsigned char* out);

// What the picture warnings need to know of a bitmap's whole rows. Pixel 0 is
// the leftmost of a row, the top bit of its first byte.
struct picture_counts {
    std::int64_t width = 32;      // pixels of a row that count as the picture
    std::int64_t rows = 0;        // rows counted
    std::int64_t set_pixels = 0;  // set pixels among the first width of each row
    std::int64_t early_rows = 0;  // rows with a set pixel among columns 0 to 5 of the width
    std::int64_t blurred_rows = 0;  // rows whose set pixels of columns 6 to 31 do not each light a bit of their own
    bool any_bit = false;         // whether any bit of any row is set, within the width or not
};

// Returns the width the first head_size bytes of a bitmap give where they are a BMP header with a width from 1 to 32, else 32.
std::int64_t counted_width(const unsigned char* head, std::size_t head_size);

// Adds the n rows at rows to counts, whose width must be set first.
void count_pixels(const unsigned char* rows, std::size_t n, picture_counts& counts);

// The longest text list_block writes for n bytes: "$", two digits and "," an
// entry, a "," before the first, and CR LF in place of the last ",".
constexpr std::size_t listing_max(std::size_t n) { return 4 * n + 2; }

// Writes the listing's text of the n bytes at bytes ("$" and lower-case hex
// digits each, joined by ","), with a "," before them unless first, and CR LF
// behind them if last, and returns its length, at most listing_max(n).
std::size_t list_block(const unsigned char* bytes, std::size_t n, bool first, bool last, char* text);

// The longest preview line: 6 pixels, a space, 26 pixels, two spaces, 8 bits,
// two spaces, "$ff" and the line feed.
inline constexpr std::size_t preview_line_max = 6 + 1 + 26 + 2 + 8 + 2 + 3 + 1;

// Writes the preview line of one row (4 bytes) and the byte it folds to, ended by "\n", and returns its length.
std::size_t preview_line(const unsigned char* row, char* line);

// A warning about a bitmap: what was found and what it means, and what to do about it.
struct warning { std::string text, hint; };

// Returns why the first head_size bytes of a file of file_size bytes are no
// bottom-up, one-bit BMP of 1 to 32 pixels a row with its pixels at byte 62 and
// one whole row a line, or nothing when they are. This and describe_picture are
// describe_bitmap's two halves, declared for the tests and fuzz targets.
std::optional<warning> describe_header(const unsigned char* head, std::size_t head_size, std::int64_t file_size);

// Returns the warnings about the picture that counts describe (most pixels set,
// pixels in columns 0 to 5, with the 8-column hint for a bitmap 8 pixels wide or
// less, rows not shown as drawn, none set), in that order, none when it shows as drawn.
std::vector<warning> describe_picture(const picture_counts& counts);

// Returns the warnings a bitmap of file_size bytes gets: about its header, where
// its first head_size bytes do not fit, else about the picture that counts describe,
// when rows_whole says every row was read; a hint an earlier one gave is left empty.
std::vector<warning> describe_bitmap(const unsigned char* head, std::size_t head_size, std::int64_t file_size,
                                     const picture_counts& counts, bool rows_whole);

} // namespace bmplist
