// bmplist's pictures made one bit: RGBA pixels, as decode_picture gives them,
// flattened, grey, scaled, thresholded, turned, flipped and placed into rows
// of the bitmap the conversion reads, by integer arithmetic alone, so that the
// command and every browser give the same bytes. It opens no file.
#pragma once

#include "bmplist.h"
#include "decode.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace bmplist {

// Returns the 62-byte header of a one-bit BMP, 32 pixels wide and rows high,
// bottom-up, colour 0 black and colour 1 white: the layout the conversion
// reads; with drawing_mark where drawing (a bitmap drawn pixel by pixel).
std::array<unsigned char, pixel_data_offset> bmp_header(std::int64_t rows, bool drawing = false);

// Writes into bmp (pixel_data_offset + row_bytes n bytes) the bitmap of the n
// rows at rows, top row first, 4 bytes each: bmp_header's, then the rows bottom row first.
void write_bitmap(const unsigned char* rows, std::size_t n, bool drawing, unsigned char* bmp);

// Writes into row (4 bytes) the row whose only set pixels are 6, 7 and 26 to
// 31 for bits 7 to 0 of byte: the layout that shows as drawn, folding to byte.
void lay_out(std::uint8_t byte, unsigned char* row);


// Returns channel c of alpha a (straight, not premultiplied) flattened onto
// the background's channel bg: (c a + bg (255 - a)) / 255, rounded to the
// nearest; as 255 is odd the exact value is never halfway.
constexpr std::uint8_t flatten(std::uint8_t c, std::uint8_t a, std::uint8_t bg)
{
    return static_cast<std::uint8_t>((c * a + bg * (255 - a) + 127) / 255);
}

// The grey of a colour by Rec. 601 luma, 0.299 R + 0.587 G + 0.114 B, in
// thousandths of a level (0 to 255000): exact, so never rounded.
constexpr std::uint32_t grey_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return 299u * r + 587u * g + 114u * b; }

// Scales the sw x sh greys at grey (rows top first) to tw x th: each of the
// tw x th values is the area-weighted mean of the source greys it covers,
// returned as the sum of each grey times the area it covers, in units of
// 1 / (tw th) of a source pixel, so that the mean is the value over sw sh.
// Source pixel x spans [x tw, (x + 1) tw) in these units across, target
// pixel i spans [i sw, (i + 1) sw), and likewise down.
std::vector<std::int64_t> area_sums(const std::uint32_t* grey, std::int64_t sw, std::int64_t sh, std::int64_t tw, std::int64_t th);

// How a picture is made one bit and placed.
struct picture_options {
    std::uint8_t background[3] = {255, 255, 255};  // what a transparent pixel is flattened onto
    int threshold = 128;          // a pixel darker than this, its grey below it, is set
    bool invert = false;          // set the lighter pixels instead
    bool fit = false;             // scale to fit columns x fit_rows, keeping the proportions
    std::int64_t fit_rows = 8;    // 1 to max_picture_rows
    int rotate = 0;               // 0, 90, 180 or 270, clockwise
    bool flip_h = false;          // left to right, of the picture turned
    bool flip_v = false;          // top to bottom, of the picture turned
    bool layout = true;           // 8 columns laid out by lay_out, else 32 as drawn
    std::int64_t columns_from = 0;  // the first column kept of a picture wider than the display, not fitted
    bool window_chosen = false;   // columns_from is the user's choice, which then gets no columns_cut warning
};

// The sizes a picture of width x height gets by options, decided before any pixel.
struct picture_plan {
    std::int64_t across = 0, down = 0;      // the picture turned, before scaling
    std::int64_t columns = 8;               // the display's columns the placement fills
    bool wider = false;                     // across > columns
    std::int64_t fit_width = 0, fit_height = 0;  // its size scaled to fit columns x fit_rows
    std::int64_t width = 0, height = 0;     // the size placed
    std::int64_t x0 = 0, y0 = 0;            // where it is placed: centred when fitted, else at the top left
    std::int64_t from = 0;                  // the first column kept: 0 to across - columns, 0 when fitted or not wider
    std::int64_t rows = 0;                  // rows of the result
    std::vector<warning> warnings;  // columns_cut, rows_cut
};

// Returns the pixel (x, y) of a picture of width x height that stands at
// (u, v) of it turned clockwise by rotate (0, 90, 180 or 270).
constexpr std::pair<std::int64_t, std::int64_t> turned_from(int rotate, std::int64_t width, std::int64_t height, std::int64_t u,
                                                            std::int64_t v)
{
    return rotate == 0 ? std::pair{u, v} : rotate == 90 ? std::pair{v, height - 1 - u}
                                       : rotate == 180 ? std::pair{width - 1 - u, height - 1 - v}
                                                       : std::pair{width - 1 - v, u};
}

// Returns the plan of a picture width x height pixels (both at least 1). Fitted,
// the size is across x down times min(columns / across, fit_rows / down), each
// side rounded to the nearest (halves up), at least 1, centred with the spare
// column or row at the right or bottom; not fitted, it is placed at the top
// left and its columns from to from + columns - 1 are kept.
picture_plan plan_picture(std::int64_t width, std::int64_t height, const picture_options& options);

// Writes the plan's rows of the picture of width x height RGBA pixels at rgba
// (straight alpha, rows top first) into rows (4 bytes each, top row first, in
// file order): flattened onto the background, grey, scaled (when fitted, by
// area_sums), set where darker than the threshold (or, inverted, not), turned
// clockwise, flipped and placed; the display's pixels outside the picture are
// the background's grey, thresholded alike. Fitted, it holds an 8-byte sum for
// each pixel of the fitted size, at most columns x fit_rows of them.
void picture_rows(const unsigned char* rgba, std::int64_t width, std::int64_t height, const picture_options& options,
                  const picture_plan& plan, unsigned char* rows);

} // namespace bmplist
