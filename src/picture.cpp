// A picture made one bit, from its RGBA pixels: every step in integers, so
// that the bytes depend on the pixels alone.
#include "picture.h"
#include "decode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace bmplist {

// Turns RGBA pixels into rows of 32 one-bit pixels and wraps such rows as a bitmap. plan_picture
// works from the dimensions and options alone and settles sizes, placement and warnings;
// picture_rows then needs that plan together with the same dimensions and options, since its
// indexes into the pixels and sums follow from them. It walks the display's pixels and traces them
// back to the source, taking greys from scaled_sums when fitting and straight from the pixels
// otherwise. write_bitmap puts the header before finished rows and reverses their order.
std::array<unsigned char, pixel_data_offset> bmp_header(std::int64_t rows, bool drawing)
{
    std::array<unsigned char, pixel_data_offset> h{'B', 'M'};
    if (drawing)
        std::copy_n(drawing_mark, 4, h.begin() + 6);
    // Stores v low byte first, as BMP fields are, whatever the machine's byte order: 2835, 0x0B13,
    // becomes 13 0B 00 00.
    const auto put = [&h](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            h[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put(2, static_cast<std::uint32_t>(pixel_data_offset + rows * row_bytes));  // the file's size
    put(10, pixel_data_offset);                                              // where the pixels start
    put(14, 40);                                                             // the information header
    put(18, 32);                                                             // the width
    put(22, static_cast<std::uint32_t>(rows));                               // the height, bottom-up
    // Planes and bits a pixel are 16-bit fields, so one byte is set and the zeroed array supplies
    // the high one. The compression field at 30 also stays 0, which means uncompressed.
    h[26] = 1;                                                               // one plane
    h[28] = 1;                                                               // one bit a pixel
    put(38, 2835);                                                           // 72 dots an inch, both ways
    put(42, 2835);
    put(46, 2);                                                              // two colours
    put(50, 2);
    put(58, 0x00FFFFFF);                                                     // colour 1 white; 0 stays black
    return h;
}

void write_bitmap(const unsigned char* rows, std::size_t n, bool drawing, unsigned char* bmp)
{
    const auto h = bmp_header(static_cast<std::int64_t>(n), drawing);
    std::copy(h.begin(), h.end(), bmp);
    // Row k lands in slot n - 1 - k: with n = 3 the top row goes to offset 62 + 8 = 70, the end of
    // the file. The two buffers must not overlap; with n = 0 only the header is written.
    for (std::size_t k = 0; k < n; ++k)
        std::copy_n(rows + row_bytes * k, row_bytes, bmp + pixel_data_offset + row_bytes * (n - 1 - k));
}

namespace {

// The pixels that show bits 7 to 0 of a byte as drawn.
constexpr int layout_pixels[8] = {6, 7, 26, 27, 28, 29, 30, 31};

// Ties layout_pixels to bits_lit at compile time: pixel 6 must light 0x80 and nothing else, pixel
// 31 only 0x01. A change to either that breaks this stops the build.
constexpr bool layout_lights_one_bit_each()
{
    for (int k = 0; k < 8; ++k)
        if (bits_lit(layout_pixels[k]) != 0x80u >> k)
            return false;
    return true;
}
static_assert(layout_lights_one_bit_each());

} // namespace

void lay_out(std::uint8_t byte, unsigned char* row)
{
    // The bits below are ORed in, so whatever the caller's row held must go first. Byte 0x81 sets
    // pixels 6 and 31, giving 02 00 00 01.
    std::fill_n(row, row_bytes, 0);
    for (int k = 0; k < 8; ++k)
        if (byte >> (7 - k) & 1)
            row[layout_pixels[k] / 8] = static_cast<unsigned char>(row[layout_pixels[k] / 8] | 0x80u >> (layout_pixels[k] % 8));
}

namespace {

// The sums of area_sums, for greys given a source row at a time by row_of(y, out).
template <class Row>
std::vector<std::int64_t> scaled_sums(Row row_of, std::int64_t sw, std::int64_t sh, std::int64_t tw, std::int64_t th)
{
    std::vector<std::int64_t> sums(static_cast<std::size_t>(tw * th), 0);
    std::vector<std::uint32_t> grey(static_cast<std::size_t>(sw));
    std::vector<std::int64_t> across(static_cast<std::size_t>(tw));
    for (std::int64_t y = 0; y < sh; ++y) {
        row_of(y, grey.data());
        // across holds one source row's sums, so it restarts here; otherwise earlier rows would be
        // counted again.
        std::fill(across.begin(), across.end(), 0);
        // Starts at the first target pixel that x overlaps and stops past the last, so no zero
        // overlaps are visited. With sw = 3 and tw = 2, source pixel 1 spans [2, 4) and targets
        // span [0, 3) and [3, 6), so it gives weight 1 to both. A target's weights add up to sw.
        for (std::int64_t x = 0; x < sw; ++x)
            for (std::int64_t i = x * tw / sw; i < tw && i * sw < (x + 1) * tw; ++i) {
                const std::int64_t w = std::min((x + 1) * tw, (i + 1) * sw) - std::max(x * tw, i * sw);
                across[static_cast<std::size_t>(i)] += w * grey[static_cast<std::size_t>(x)];
            }
        // The same overlap downwards, applied to the finished row sums. The weights behind one
        // result total sw sh, which is what callers divide or compare by.
        for (std::int64_t j = y * th / sh; j < th && j * sh < (y + 1) * th; ++j) {
            const std::int64_t w = std::min((y + 1) * th, (j + 1) * sh) - std::max(y * th, j * sh);
            for (std::int64_t i = 0; i < tw; ++i)
                sums[static_cast<std::size_t>(j * tw + i)] += w * across[static_cast<std::size_t>(i)];
        }
    }
    return sums;
}

// Both ends are inclusive. plan_picture tests for the "column " prefix to choose between "is" and
// "are", so the wording matters there.
std::string columns_text(std::int64_t a, std::int64_t b)
{
    return a == b ? "column " + std::to_string(a) : "columns " + std::to_string(a) + " to " + std::to_string(b);
}

} // namespace

std::vector<std::int64_t> area_sums(const std::uint32_t* grey, std::int64_t sw, std::int64_t sh, std::int64_t tw, std::int64_t th)
{
    return scaled_sums([&](std::int64_t y, std::uint32_t* out) { std::copy_n(grey + y * sw, sw, out); }, sw, sh, tw, th);
}

picture_plan plan_picture(std::int64_t width, std::int64_t height, const picture_options& o)
{
    picture_plan p;
    const bool turned = o.rotate == 90 || o.rotate == 270;
    p.across = turned ? height : width;
    p.down = turned ? width : height;
    p.columns = o.layout ? 8 : 32;
    p.wider = p.across > p.columns;
    // The smaller of columns / across and fit_rows / down decides; the other side is rounded.
    const std::int64_t rows = o.fit_rows, cols = p.columns;
    // Compares columns / across with fit_rows / down by cross-multiplying, so no fraction is lost.
    // A 16 x 9 picture in 8 x 8 has 72 <= 128, so the width is 8 and the height 4.5, computed as
    // (144 + 16) / 32 = 5. A 1000 x 10 one would round to 0 and is held at 1.
    if (cols * p.down <= rows * p.across) {
        p.fit_width = cols;
        p.fit_height = std::max<std::int64_t>(1, (2 * p.down * cols + p.across) / (2 * p.across));
    } else {
        p.fit_height = rows;
        p.fit_width = std::max<std::int64_t>(1, (2 * p.across * rows + p.down) / (2 * p.down));
    }
    // A fitted picture loses no columns or rows, so it returns before the warnings, with from left
    // at 0. At height 5 in 8 rows, y0 is 1, leaving two blank rows below.
    if (o.fit) {
        p.width = p.fit_width, p.height = p.fit_height, p.rows = rows;
        p.x0 = (cols - p.width) / 2, p.y0 = (rows - p.height) / 2;
        return p;
    }
    p.width = p.across, p.height = p.down;
    // Only rows is capped; height keeps the full size, so a vertical flip mirrors the whole
    // picture and the rows kept are then its last ones.
    p.rows = std::min(p.down, max_picture_rows);
    // The inner max keeps the upper bound from falling below 0 for a narrow picture, which
    // std::clamp requires. For 40 columns shown in 32 the range is 0 to 8, so a request for 20
    // becomes 8 and is warned about below.
    p.from = std::clamp<std::int64_t>(o.columns_from, 0, std::max<std::int64_t>(0, p.across - cols));
    if (p.wider) {
        const std::int64_t last = p.from + cols - 1;
        std::string cut = p.from > 0 ? columns_text(0, p.from - 1) : "";
        if (last < p.across - 1)
            cut += (cut.empty() ? "" : " and ") + columns_text(last + 1, p.across - 1);
        // Computed afresh because fit_height above is limited by the fit_rows option, while this
        // is the height at which the full column width is used: 64 x 48 in 32 columns gives 24.
        const std::int64_t fit_rows = std::max<std::int64_t>(1, (2 * p.down * cols + p.across) / (2 * p.across));
        const auto size = [](std::int64_t w, std::int64_t h) { return std::to_string(w) + " x " + std::to_string(h); };
        // Offered only where turned it is narrower, and its columns, become rows, are not refused.
        const std::string turn = p.across > max_picture_rows || p.down >= p.across
                                     ? ""
                                     : ", --rotate " + std::to_string((o.rotate + 90) % 360) + " turns it to " + size(p.down, p.across);
        const std::string hint = "make it " + std::to_string(cols) + " columns wide: --fit " + std::to_string(fit_rows) +
                                 " scales it to " + size(cols, std::min(fit_rows, max_picture_rows)) + turn +
                                 ", or --columns-from N, 0 to " + std::to_string(p.across - cols) + ", keeps columns N to N + " +
                                 std::to_string(cols - 1);
        // A window chosen is the user's, but not one moved back inside the picture.
        const bool one = cut.starts_with("column ") && cut.find(" and ") == std::string::npos;
        if (!o.window_chosen || p.from != o.columns_from)
            p.warnings.push_back({warning_kind::columns_cut, {p.from, last, p.across}, hint_kind::fit_to_display, false, false,
                                  cut + (one ? " of the picture is" : " of the picture are") + " not on the display: the placement takes its " +
                                      columns_text(p.from, last) + " of " + std::to_string(p.across),
                                  hint});
    }
    if (p.down > max_picture_rows)
        p.warnings.push_back({warning_kind::rows_cut, {max_picture_rows, p.down}, hint_kind::fit_to_display, false, false,
                              "rows " + std::to_string(max_picture_rows) + " to " + std::to_string(p.down - 1) +
                                  " of the picture are not on the display: a picture gives at most " +
                                  std::to_string(max_picture_rows) + " rows",
                              "scale it with --fit ROWS, or turn it with --rotate"});
    return p;
}

void picture_rows(const unsigned char* rgba, std::int64_t width, std::int64_t height, const picture_options& o,
                  const picture_plan& p, unsigned char* rows)
{
    const auto grey_at = [&](std::int64_t x, std::int64_t y) {
        const unsigned char* px = rgba + 4 * (y * width + x);
        return grey_of(flatten(px[0], px[3], o.background[0]), flatten(px[1], px[3], o.background[1]),
                       flatten(px[2], px[3], o.background[2]));
    };
    // Darker than the threshold: the grey, a mean over `over` source pixels, below threshold levels.
    const auto set = [&](std::int64_t sum, std::int64_t over) { return (sum < std::int64_t{1000} * o.threshold * over) != o.invert; };
    // Display pixels outside the picture get this value. White has grey 255000, not below 128000
    // at the default threshold, so they stay clear unless invert is on.
    const bool blank = set(grey_of(o.background[0], o.background[1], o.background[2]), 1);
    // The picture scaled, in its own orientation: tw x th.
    const bool turned = o.rotate == 90 || o.rotate == 270;
    // The plan's size is that of the turned picture, so a quarter turn swaps it back: a plan of 5
    // x 8 is scaled as 8 x 5. Unfitted, this comes to the source's own width and height.
    const std::int64_t tw = turned ? p.height : p.width, th = turned ? p.width : p.height;
    std::vector<std::int64_t> sums;
    if (o.fit)
        sums = scaled_sums([&](std::int64_t y, std::uint32_t* out) {
            for (std::int64_t x = 0; x < width; ++x)
                out[x] = grey_at(x, y);
        }, width, height, tw, th);
    std::memset(rows, 0, static_cast<std::size_t>(row_bytes * p.rows));
    for (std::int64_t r = 0; r < p.rows; ++r) {
        unsigned char* row = rows + row_bytes * r;
        std::uint8_t byte = 0;
        for (std::int64_t c = 0; c < p.columns; ++c) {
            // The pixel of the picture as placed, then as turned, then as scaled in its own orientation.
            std::int64_t u = c - p.x0 + p.from, v = r - p.y0;
            bool on = blank;
            if (u >= 0 && u < p.width && v >= 0 && v < p.height) {
                // Flips were applied after the turn, so they are undone before it, within the
                // placed size. Swapping these steps would mirror the wrong axis on quarter turns.
                if (o.flip_h)
                    u = p.width - 1 - u;
                if (o.flip_v)
                    v = p.height - 1 - v;
                const auto [x, y] = turned_from(o.rotate, tw, th, u, v);
                // The sum is never divided: set multiplies the threshold by width * height
                // instead, so rounding cannot move a pixel across it.
                on = o.fit ? set(sums[static_cast<std::size_t>(y * tw + x)], width * height) : set(grey_at(x, y), 1);
            }
            if (!on)
                continue;
            // With layout there are 8 columns, so c is at most 7 and column 0 becomes bit 7. The
            // byte is gathered over the whole row before lay_out spreads it.
            if (o.layout)
                byte = static_cast<std::uint8_t>(byte | 0x80u >> c);
            else
                row[c / 8] = static_cast<unsigned char>(row[c / 8] | 0x80u >> (c % 8));
        }
        if (o.layout)
            lay_out(byte, row);
    }
}

} // namespace bmplist
