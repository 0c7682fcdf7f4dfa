// The warnings: what a bitmap's header and pixels say of how its listing will show, read only to warn.
#include "bmplist.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bmplist {
namespace {

// The sections a hint sends the reader to. The Windows zip holds no README but
// its guide, README-windows.txt, which has sections of the same names.
#ifdef _WIN32
#define BMPLIST_GUIDE "README-windows.txt"
#else
#define BMPLIST_GUIDE "the README"
#endif
const char recipes[] = "see \"Making a suitable display.bmp\" in " BMPLIST_GUIDE;
const char drawing[] = "see \"Drawing for the display\" in " BMPLIST_GUIDE;

// What each header_fix asks for, in the order of its bits.
constexpr const char* fix_texts[] = {
    "export it as BMP",
    ("save it without colour-space information: ImageMagick's BMP3:display.bmp, or GIMP's \"Do not write color space "
     "information\""),
    "save it with 1 bit per pixel", "save it as a one-bit BMP with its pixels at byte 62",
    "make the drawing 8 pixels wide (1 to 32 once laid out)", "save it uncompressed", "save it bottom-up", "save it again",
};

std::string join(const std::vector<std::string>& phrases)
{
    std::string text;
    for (const std::string& p : phrases)
        text += (text.empty() ? "" : ", ") + p;
    return text;
}

// A file that holds a header at all may be a picture, which the decoder takes as it is.
warning header_warning(const std::string& text, unsigned fixes, bool picture = true)
{
    std::vector<std::string> h;
    for (unsigned k = 0; k < std::size(fix_texts); ++k)
        if (fixes & 1u << k)
            h.emplace_back(fix_texts[k]);
    const bool as_picture = picture && (fixes & ~unsigned{fix_again}) != 0;
    return {warning_kind::header, {fixes}, hint_kind::fix_header, false, false, text,
            join(h) + (as_picture ? "; or convert it as a picture: bmplist --as-picture" : "") + "; " + recipes};
}

std::string plural(std::int64_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// The little-endian field of n bytes at p, unsigned, or signed for 4 bytes.
std::uint32_t unsigned_at(const unsigned char* p, int n) { return n == 0 ? 0 : p[0] | unsigned_at(p + 1, n - 1) << 8; }
std::int64_t signed_at(const unsigned char* p) { return static_cast<std::int32_t>(unsigned_at(p, 4)); }

// The fields of a BMP header that decide whether its rows are read as drawn.
struct bmp_fields {
    std::uint32_t offset, info_size, planes, bits, compression;
    std::int64_t width, height;
};

// Appends to found each field of h that differs from the layout, and returns the fixes they ask for.
unsigned field_differences(const bmp_fields& h, std::vector<std::string>& found)
{
    unsigned fixes = 0;
    const auto differs = [&](bool differs, const std::string& what, unsigned fix) {
        if (differs)
            found.push_back(what), fixes |= fix;
    };
    const bool colour_space = h.info_size == 108 || h.info_size == 124;
    // A larger header or colour table moves the pixels; its own hint says what to do.
    differs(h.offset != pixel_data_offset, "pixels at byte " + std::to_string(h.offset) + " instead of 62",
            h.info_size == 40 && h.bits == 1 ? fix_offset : 0u);
    differs(h.info_size != 40, "a " + std::to_string(h.info_size) + "-byte information header instead of 40" +
                                   (colour_space ? " (it holds colour-space information)" : ""),
            colour_space ? fix_colour_space : fix_format);
    differs(h.width < 1 || h.width > 32, std::to_string(h.width) + " pixels wide instead of 1 to 32", fix_width);
    differs(h.height == 0, "a height of 0 instead of at least 1", fix_again);
    differs(h.height < 0, "top-down (height " + std::to_string(h.height) + ") instead of bottom-up", fix_top_down);
    differs(h.planes != 1, std::to_string(h.planes) + " planes instead of 1", fix_again);
    differs(h.bits != 1, std::to_string(h.bits) + " bits per pixel instead of 1", fix_depth);
    differs(h.compression != 0, "compression " + std::to_string(h.compression) + " instead of 0 (none)", fix_compression);
    return fixes;
}

// What a bottom-up or top-down header whose rows are otherwise read as drawn means for the listing.
std::vector<std::string> row_meanings(std::int64_t height, std::int64_t rows, std::int64_t lines)
{
    std::vector<std::string> meant;
    if (height < 0)
        meant.emplace_back("the rows come out bottom row first");
    const std::string end = height < 0 ? "bottom" : "top";
    if (rows + 1 == lines)
        meant.push_back("the " + end + " row is missing");
    else if (rows < lines)
        meant.push_back("the " + end + " " + std::to_string(lines - rows) + " rows are missing");
    if (rows == lines + 1)
        meant.emplace_back("1 row of trailing data is listed as a pixel row");
    else if (rows > lines)
        meant.push_back(std::to_string(rows - lines) + " rows of trailing data are listed as pixel rows");
    return meant;
}

} // namespace

std::int64_t counted_width(const unsigned char* head, std::size_t head_size)
{
    const std::int64_t width = head_size < 62 || head[0] != 'B' || head[1] != 'M' ? 0 : signed_at(head + 18);
    return width >= 1 && width <= 32 ? width : 32;
}

std::optional<warning> describe_header(const unsigned char* head, std::size_t head_size, std::int64_t file_size)
{
    const std::int64_t rows = whole_rows(file_size);
    const std::string no_rows = "the listing is empty";
    if (head_size < static_cast<std::size_t>(pixel_data_offset)) {
        const std::string found = head_size == 0 ? "an empty file, not a BMP"
                                                 : "only " + std::to_string(head_size) +
                                                       " bytes: not a BMP file (that takes at least 62)";
        return header_warning(found + "; " + no_rows, fix_format, false);
    }
    if (head[0] != 'B' || head[1] != 'M')
        return header_warning(
            "not a BMP file; " + (rows > 0 ? "its bytes from 62 on are listed as pixel rows all the same" : no_rows),
            fix_format);

    const bmp_fields h{unsigned_at(head + 10, 4), unsigned_at(head + 14, 4), unsigned_at(head + 26, 2),
        unsigned_at(head + 28, 2), unsigned_at(head + 30, 4), signed_at(head + 18), signed_at(head + 22)};
    std::vector<std::string> found;
    unsigned fixes = field_differences(h, found);
    // Rows other than 32 one-bit pixels at byte 62: the picture is misread, and
    // how many rows the file holds then says nothing of its own.
    const bool misread = (fixes & ~fix_top_down) != 0;
    const std::int64_t lines = h.height < 0 ? -h.height : h.height;
    if (lines != 0 && rows != lines && !misread) {
        found.push_back(plural(rows, "whole row") + " behind byte 62 instead of the " + std::to_string(lines) +
                        " of its height");
        fixes |= fix_again;
    }
    if (found.empty())
        return std::nullopt;
    const std::string meaning =
        !misread ? join(row_meanings(h.height, rows, lines))
        : rows > 0 ? "the listing does not show the picture: it is converted as if rows of 32 one-bit pixels started "
                     "at byte 62"
                   : no_rows;
    return header_warning(join(found) + "; " + meaning, fixes);
}

std::vector<warning> describe_picture(const picture_counts& counts, bool chosen)
{
    std::vector<warning> w;
    if (counts.rows <= 0)
        return w;
    const std::string flatten = "where the background was transparent, flatten it onto white first";
    // The hint of each hint_kind but the header's, so that the same kind gives the same hint.
    const std::string hints[] = {
        "",
        "invert the picture before making it one bit, or, " + flatten + "; where it is meant, --allow mostly-set; " + recipes,
        "lay the 8-column drawing out in pixels 6, 7 and 26 to 31 with the 8-column recipe, or open the picture in "
        "the page bmplist.html, which does; " + std::string(recipes),
        "draw the display's 8 columns in pixels 6, 7 and 26 to 31, the layout that shows as drawn; " +
            std::string(drawing),
        "save it again from the drawing, or open the picture in the page bmplist.html",
        "check the colours: a set pixel is colour 1 of the colour table; " + flatten + "; " + recipes};
    const auto add = [&](warning_kind kind, std::vector<std::int64_t> numbers, hint_kind hint, std::string text,
                         bool narrow = false) {
        w.push_back({kind, std::move(numbers), hint, narrow, false, std::move(text), hints[static_cast<int>(hint)]});
    };
    const std::int64_t counted = counts.rows * counts.width;
    const std::int64_t on_display = 8 * (counts.rows - counts.blurred_rows);
    const bool shown = 2 * counts.drawn_set > on_display;
    // A drawing laid out in 8 of the 32 pixels can be all set on the display and a quarter set in the row: of
    // the two shares, the larger one says more.
    const bool row = 2 * counts.set_pixels > counted &&
                     (!shown || static_cast<double>(counts.set_pixels) * static_cast<double>(on_display) >=
                                    static_cast<double>(counts.drawn_set) * static_cast<double>(counted));
    if ((row || shown) && !chosen)
        add(row ? warning_kind::mostly_set : warning_kind::mostly_set_on_display,
            {row ? counts.set_pixels : counts.drawn_set, row ? counted : on_display}, hint_kind::invert,
            (row ? std::to_string(counts.set_pixels) + " of " + std::to_string(counted) + " pixels set"
                 : std::to_string(counts.drawn_set) + " of the " + std::to_string(on_display) +
                       " display pixels of the rows shown as drawn are set") +
                "; a drawing dark on light lists its background");
    // A bitmap this narrow is a drawing of the display's 8 columns, not yet laid out in 32 pixels.
    const bool narrow = counts.width <= 8;
    if (counts.early_rows > 0)
        add(warning_kind::early_columns, {counts.early_rows, counts.rows, counts.width},
            narrow ? hint_kind::lay_out_narrow : hint_kind::draw_in_layout,
            "pixels set in columns 0 to 5 in " + std::to_string(counts.early_rows) + " of " +
                plural(counts.rows, "row") +
                (narrow ? " of a bitmap only " + plural(counts.width, "pixel") + " wide" : "") +
                "; only columns 6 to 31 reach the listing",
            narrow);
    if (counts.past_rows > 0)
        add(warning_kind::past_width, {counts.width, counts.past_rows, counts.rows}, hint_kind::save_from_drawing,
            "pixels set past the bitmap's width of " + std::to_string(counts.width) + " in " +
                std::to_string(counts.past_rows) + " of " + plural(counts.rows, "row") + " reach the listing");
    if (counts.blurred_rows > 0)
        add(warning_kind::not_as_drawn, {counts.blurred_rows, counts.rows}, hint_kind::draw_in_layout,
            "in " + std::to_string(counts.blurred_rows) + " of " + plural(counts.rows, "row") +
                " the display does not show the pixels as drawn: a pixel lights two bits, or two pixels one bit");
    if (!counts.any_bit && !chosen)
        add(warning_kind::none_set, {counts.rows}, hint_kind::check_colours,
            "no pixel set in its " + plural(counts.rows, "row") + "; the listing is all $0");
    return w;
}

std::vector<warning> describe_bitmap(const unsigned char* head, std::size_t head_size, std::int64_t file_size,
                                     const picture_counts& counts, bool rows_whole)
{
    if (auto header = describe_header(head, head_size, file_size))
        return {*header};
    const bool chosen = head_size >= 10 && std::equal(head + 6, head + 10, drawing_mark);
    std::vector<warning> w = rows_whole ? describe_picture(counts, chosen) : std::vector<warning>{};
    settle_warnings(w, 0);
    return w;
}

void settle_warnings(std::vector<warning>& found, unsigned allowed)
{
    std::erase_if(found, [allowed](const warning& w) { return (allowed & kind_bit(w.kind)) != 0; });
    // The one place that decides that a hint is not given twice.
    for (std::size_t i = 0; i < found.size(); ++i) {
        found[i].repeated = false;
        for (std::size_t j = 0; j < i; ++j)
            found[i].repeated = found[i].repeated || found[i].hint_id == found[j].hint_id;
    }
}

} // namespace bmplist
