// bmplist's core: the conversion of a bitmap's bytes, held in memory by the
// caller, into row bytes, listing text, preview lines and warnings, which the
// command and the page share. It opens no file, starts no thread and allocates
// only the warnings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bmplist {

// Bytes before the first pixel row: a one-bit BMP's headers and colour table.
inline constexpr std::int64_t pixel_data_offset = 62;
// Bytes of one pixel row: 32 pixels at one bit each.
inline constexpr std::int64_t row_bytes = 4;

// Returns how many whole rows a bitmap of size bytes holds behind its first pixel_data_offset bytes.
constexpr std::int64_t whole_rows(std::int64_t size) { return size < pixel_data_offset ? 0 : (size - pixel_data_offset) / row_bytes; }

// The fold's four windows of 8 pixels, each by its last pixel: pixel
// last - k of each lights bit k of the row byte, pixel 0 the leftmost (the top
// bit of the row's first byte). The fold, the counts and the page's pixels
// are derived from this table, and checked against it when built.
inline constexpr int fold_windows[] = {31, 25, 19, 13};

// The bits of the row byte that pixel p of a row lights, 0 <= p < 32: so
// pixels 0 to 5 light none, 12, 13, 18, 19, 24 and 25 two each, and every
// other pixel one.
constexpr unsigned bits_lit(int p)
{
    unsigned bits = 0;
    for (const int last : fold_windows)
        bits |= last - p >= 0 && last - p < 8 ? 1u << (last - p) : 0u;
    return bits;
}

// Returns the row byte of one pixel row's four bytes b0 to b3, in file order:
// the OR of bits_lit(p) over its set pixels p, which is the low byte of
// w | w >> 6 | w >> 12 | w >> 18 for the row word w = b0 b1 b2 b3 (b0 its top byte).
std::uint8_t fold_row(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// Folds the n rows at rows (4 n bytes, in file order) into n row bytes in
// display order, row i to out[n - 1 - i]: blocks fed from the file's end to its
// start, each folded on its own, come out in display order one after another.
void fold_rows(const unsigned char* rows, std::size_t n, unsigned char* out);

// What the picture warnings need to know of a bitmap's whole rows; every count
// is of the pixels of the width alone, but for past_rows and any_bit.
struct picture_counts {
    std::int64_t width = 32;        // pixels of a row that count as the picture
    std::int64_t rows = 0;          // rows counted
    std::int64_t set_pixels = 0;    // set pixels
    std::int64_t early_rows = 0;    // rows with a set pixel among columns 0 to 5
    std::int64_t blurred_rows = 0;  // rows not shown as drawn: a set pixel from 6 on lights no bit of its own
    std::int64_t drawn_set = 0;     // bits lit in the rows that show as drawn, one a set pixel
    std::int64_t past_rows = 0;     // rows with a set pixel past the width that lights a bit
    bool any_bit = false;           // whether any bit of any row is set, within the width or not
};

// Returns the width the first head_size bytes of a bitmap give where they are a BMP header with a width from 1 to 32, else 32.
std::int64_t counted_width(const unsigned char* head, std::size_t head_size);

// Adds the n rows at rows to counts, whose width must be set first; any split
// of a bitmap's rows into calls gives the same counts.
void count_pixels(const unsigned char* rows, std::size_t n, picture_counts& counts);

// The longest text list_block writes for n bytes: "$", two digits and "," an
// entry, a "," before the first, and CR LF in place of the last ",".
constexpr std::size_t listing_max(std::size_t n) { return 4 * n + 2; }

// Writes the listing's text of the n bytes at bytes, each "$" and its value in
// one or two lower-case hex digits ("$a", "$3c"), joined by ",", with a ","
// before them unless first, and CR LF behind them if last, and returns its
// length, at most listing_max(n); for n = 0 it writes nothing. Any split of the
// bytes into blocks, first on the first and last on the last, gives the same text.
std::size_t list_block(const unsigned char* bytes, std::size_t n, bool first, bool last, char* text);

// NAME.h, the bytes as a C array: c_head, then c_block on the bytes in order
// (the last with last set), each entry "0x" and two lower-case hex digits.

// Returns the C identifier of a file's name without its path or ending (stem):
// every byte but ASCII letters, digits and _ made _, a _ before a leading digit
// (or in place of nothing), and a _ after a C or C++ keyword, after main, and
// after a name the compilers keep for themselves (a leading _ and a capital or _).
std::string c_name(std::string_view stem);

// Returns NAME.h's text before the n entries of the array name: a comment, the
// include guard, and the array's declaration of length n (none where n is 0).
std::string c_head(const std::string& name, std::int64_t n);

// Entries a line of NAME.h.
inline constexpr std::size_t c_entries_a_line = 12;

// The longest text c_block writes for n bytes: the entries, ", " or a line
// break and indent before each, and the array's end.
constexpr std::size_t c_max(std::size_t n) { return 10 * n + 11; }

// Writes the n entries of the bytes at bytes, the first of them entry at of
// the array, and behind them, if last, the end of the array and of the guard;
// returns the length, at most c_max(n).
std::size_t c_block(const unsigned char* bytes, std::size_t n, std::size_t at, bool last, char* text);

// The longest preview line: 6 pixels, a space, 26 pixels, two spaces, 8 bits,
// two spaces, "$ff" and the line feed.
inline constexpr std::size_t preview_line_max = 6 + 1 + 26 + 2 + 8 + 2 + 3 + 1;

// Writes the preview line of one row (4 bytes, in file order) and the byte it
// folds to, ended by "\n", and returns its length, at most preview_line_max.
std::size_t preview_line(const unsigned char* row, char* line);

// What a warning is about, in the order describe_bitmap gives them: the
// header, more than half the pixels set, more than half the display pixels of
// the rows shown as drawn set, pixels in columns 0 to 5, pixels past the width
// that reach the listing, rows not shown as drawn, no pixel set; and of a
// picture, before those of the bitmap it makes, columns or rows of it cut.
enum class warning_kind : std::uint8_t { header, mostly_set, mostly_set_on_display, early_columns, past_width,
                                         not_as_drawn, none_set, columns_cut, rows_cut };

// The name each warning_kind goes by, which its line ends in and --allow takes:
// the two shares are one concern, so they share one name.
inline constexpr const char* kind_names[] = {"header",       "mostly-set", "mostly-set",  "early-columns", "past-width",
                                             "not-as-drawn", "none-set",   "columns-cut", "rows-cut"};
static_assert(std::size(kind_names) == static_cast<std::size_t>(warning_kind::rows_cut) + 1);

// Returns the bit of kind in a set of kinds.
constexpr unsigned kind_bit(warning_kind kind) { return 1u << static_cast<unsigned>(kind); }

// Returns the set of the kinds named name (a kind_names entry), or 0 where none is.
constexpr unsigned kinds_named(std::string_view name)
{
    unsigned kinds = 0;
    for (std::size_t k = 0; k < std::size(kind_names); ++k)
        kinds |= name == kind_names[k] ? 1u << k : 0u;
    return kinds;
}

// What a hint asks for: which hint a warning gets, so that the page can give
// its own; the hint's text also holds the warning's numbers for fix_header
// (what to fix) and fit_to_display (the sizes each way would give).
enum class hint_kind : std::uint8_t { fix_header, invert, lay_out_narrow, draw_in_layout, save_from_drawing, check_colours,
                                      fit_to_display };

// The name each hint_kind goes by where a hint is given as data (the page's own hints are chosen by it).
inline constexpr const char* hint_names[] = {"fix_header",        "invert",        "lay_out_narrow", "draw_in_layout",
                                             "save_from_drawing", "check_colours", "fit_to_display"};
static_assert(std::size(hint_names) == static_cast<std::size_t>(hint_kind::fit_to_display) + 1);

// What to fix in a header, as the bits of a header warning's only number, in the order its hint names them.
enum header_fix : unsigned { fix_format = 1, fix_colour_space = 2, fix_depth = 4, fix_offset = 8, fix_width = 16,
                             fix_compression = 32, fix_top_down = 64, fix_again = 128 };

// The name of each header_fix bit, lowest first, so that a reader of the warnings as data tests a fix by its name.
inline constexpr const char* fix_names[] = {"format", "colour-space", "depth",    "offset",
                                            "width",  "compression",  "top-down", "again"};
static_assert(fix_again == 1u << (std::size(fix_names) - 1));

// A warning about a bitmap or picture, as data and as the text and hint the
// command prints, the hint only where not repeated. numbers: for a header
// warning its header_fix bits; for early_columns the rows with such pixels,
// the rows and the width; for the others the numbers its text reports, in
// its order. narrow: an early_columns warning of a bitmap 8 pixels wide or
// less. repeated: an earlier warning of the same file has the same hint_id.
struct warning {
    warning_kind kind = warning_kind::header;
    std::vector<std::int64_t> numbers;
    hint_kind hint_id = hint_kind::fix_header;
    bool narrow = false, repeated = false;
    std::string text, hint;
};

// Returns why the first head_size bytes of a file of file_size bytes are no
// bottom-up, one-bit, uncompressed BMP of one plane, with a 40-byte information
// header, 1 to 32 pixels a row, its pixels at byte 62 and one whole row a line,
// or nothing when they are: describe_bitmap's first half, as describe_picture is its second.
std::optional<warning> describe_header(const unsigned char* head, std::size_t head_size, std::int64_t file_size);

// Bytes 6 to 9 of a bitmap drawn pixel by pixel (the file header's reserved
// fields, which readers ignore): its set pixels are the ones its maker chose.
inline constexpr unsigned char drawing_mark[4] = {'d', 'r', 'a', 'w'};

// Returns the warnings about the picture that counts describe, in the order of
// warning_kind (of the two "mostly set" ones only the one with the larger share
// of set pixels); none where it shows as drawn and no share is over half. Of
// a drawing (chosen), whose every pixel was set or cleared on purpose, neither
// share nor an empty display is second-guessed.
std::vector<warning> describe_picture(const picture_counts& counts, bool chosen = false);

// Returns the warnings a bitmap of file_size bytes gets: about its header, where
// its first head_size bytes do not fit, else about the picture that counts
// describe, when rows_whole says every row was read, as a drawing's where its
// header holds drawing_mark; a warning is repeated where an earlier one has the same hint_id.
std::vector<warning> describe_bitmap(const unsigned char* head, std::size_t head_size, std::int64_t file_size,
                                     const picture_counts& counts, bool rows_whole);

// Removes from found the warnings of the kinds in allowed (a set of kind_bit),
// and marks each warning left repeated where an earlier one has its hint_id.
void settle_warnings(std::vector<warning>& found, unsigned allowed);

} // namespace bmplist
