// What display.bmp says of itself, read only to warn: the conversion never depends on it.
#include "bitmap_header.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace bmplist {
namespace {

// Turns a bitmap's header bytes and pixel counts into warnings, each with a hint on what to do.
// describe_header compares the fields with the one layout that lists correctly, adds a phrase for
// each difference to a phrase_list and gathers bits that write_hint turns into advice.
// describe_picture judges the counts alone and expects a header that fits. The texts go into fixed
// buffers the caller owns, and fields are read only after is_bmp has accepted the bytes.
std::uint32_t unsigned_at(const unsigned char* p, int n)
{
    std::uint32_t v = 0;
    // BMP fields are little-endian, so the last byte goes in first: 3E 00 00 00 gives 62.
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Reads the four bytes as two's complement, so F0 FF FF FF gives -16. The 64-bit result lets a
// caller negate even the lowest 32-bit value without overflow.
std::int64_t signed_at(const unsigned char* p)
{
    return static_cast<std::int32_t>(unsigned_at(p, 4));
}

#if defined(__MINGW32__)
// MinGW's plain printf archetype can mean Microsoft's formats, which would draw false warnings
// about %lld.
#define BMPLIST_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
#define BMPLIST_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define BMPLIST_PRINTF(f, a)
#endif

// Text appended piece by piece into a buffer of size bytes: pieces of a list get
// ", " between them, and begin_list starts another list after "; ".
struct phrase_list {
    char* text;
    std::size_t size;
    // Length the text would have without truncation. Once it reaches size, later pieces are
    // dropped, and what is in the buffer stays terminated.
    std::size_t used = 0;
    // Pieces in the current list only; begin_list sets it back to 0.
    int count = 0;

    // The format is argument 2 for the attribute because the implicit this counts as argument 1.
    void add(const char* format, ...) BMPLIST_PRINTF(2, 3)
    {
        append(count++ == 0 ? "" : ", ");
        va_list args;
        va_start(args, format);
        if (used < size) {
            const int n = std::vsnprintf(text + used, size - used, format, args);
            // vsnprintf returns the full length even when it cuts the text, which is how used
            // passes size; a negative result, an error, adds nothing.
            used += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        va_end(args);
    }
    void begin_list()
    {
        append("; ");
        count = 0;
    }
    void append(const char* s)
    {
        if (used < size) {
            const int n = std::snprintf(text + used, size - used, "%s", s);
            used += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }
};

const char recipes[] = "see \"Making a suitable display.bmp\" in the README";
const char drawing[] = "see \"Drawing for the display\" in the README";

// What to do about each kind of difference, in the order a hint names them.
enum fix : unsigned {
    fix_format = 1u << 0,
    fix_colour_space = 1u << 1,
    fix_depth = 1u << 2,
    fix_offset = 1u << 3,
    fix_width = 1u << 4,
    fix_compression = 1u << 5,
    fix_top_down = 1u << 6,
    fix_again = 1u << 7,
};

// Entry k belongs to bit k of fix, so a new fix needs its bit and its text at the same position.
constexpr const char* fix_texts[] = {
    "export it as BMP",
    "save it without colour-space information: ImageMagick's BMP3:display.bmp, or GIMP's \"Do not write color space information\"",
    "save it with 1 bit per pixel",
    "save it as a one-bit BMP with its pixels at byte 62",
    "crop or scale it to 32 pixels wide",
    "save it uncompressed",
    "save it bottom-up",
    "save it again",
};

// Walks the bits from the lowest up, so the advice has a fixed order however the differences were
// found. fix_depth | fix_width, 4 + 16 = 20, gives "save it with 1 bit per pixel, crop or scale it
// to 32 pixels wide; see ...".
void write_hint(char* hint, unsigned fixes)
{
    phrase_list h{hint, warning_hint_size};
    for (unsigned k = 0; k < sizeof fix_texts / sizeof fix_texts[0]; ++k)
        if (fixes & 1u << k)
            h.add("%s", fix_texts[k]);
    h.begin_list();
    h.add("%s", recipes);
}

// The length is tested first, so a short or empty head is never indexed; a true result also covers
// every field offset read below.
bool is_bmp(const unsigned char* head, std::size_t head_size)
{
    return head_size >= static_cast<std::size_t>(pixel_data_offset) && head[0] == 'B' && head[1] == 'M';
}

const char* plural(std::int64_t n) { return n == 1 ? "" : "s"; }

} // namespace

std::int64_t counted_width(const unsigned char* head, std::size_t head_size)
{
    if (!is_bmp(head, head_size))
        return 32;
    const std::int64_t width = signed_at(head + 18);
    // A width of 16 counts 16 pixels, while 0, -5 or 40 falls back to all 32. BMP pads rows to 4
    // bytes, so at one bit per pixel each width from 1 to 32 has the same row size.
    return width >= 1 && width <= 32 ? width : 32;
}

bool describe_header(const unsigned char* head, std::size_t head_size, std::int64_t file_size, bitmap_warning& w)
{
    // Cleared first, so that w is empty when the function returns false.
    w.text[0] = '\0';
    w.hint[0] = '\0';
    phrase_list found{w.text, warning_text_size};
    const std::int64_t rows = whole_rows(file_size);
    const char* no_rows = "the listing is empty";

    if (head_size < static_cast<std::size_t>(pixel_data_offset)) {
        if (head_size == 0)
            found.add("an empty file, not a BMP");
        else
            found.add("only %lu bytes: not a BMP file (that takes at least 62)", static_cast<unsigned long>(head_size));
        found.begin_list();
        found.add("%s", no_rows);
        write_hint(w.hint, fix_format);
        return true;
    }
    // At least 62 bytes are present here, so what fails is the "BM" signature.
    if (!is_bmp(head, head_size)) {
        found.add("not a BMP file");
        found.begin_list();
        found.add("%s", rows > 0 ? "its bytes from 62 on are listed as pixel rows all the same" : no_rows);
        write_hint(w.hint, fix_format);
        return true;
    }

    const std::uint32_t offset = unsigned_at(head + 10, 4);
    const std::uint32_t info_size = unsigned_at(head + 14, 4);
    const std::int64_t width = signed_at(head + 18);
    const std::int64_t height = signed_at(head + 22);
    const std::uint32_t planes = unsigned_at(head + 26, 2);
    const std::uint32_t bits = unsigned_at(head + 28, 2);
    const std::uint32_t compression = unsigned_at(head + 30, 4);
    // The sizes of the V4 and V5 information headers, which carry colour-space fields.
    const bool colour_space = info_size == 108 || info_size == 124;

    unsigned fixes = 0;
    // A wrong offset always ends with some fix set: fix_offset here, or the one that a header size
    // other than 40 or a depth other than 1 sets below. misread therefore holds for it.
    if (offset != pixel_data_offset) {
        found.add("pixels at byte %lu instead of 62", static_cast<unsigned long>(offset));
        // A larger header or colour table moves the pixels; its own hint says what to do.
        if (info_size == 40 && bits == 1)
            fixes |= fix_offset;
    }
    if (info_size != 40) {
        found.add(colour_space ? "a %lu-byte information header instead of 40 (it holds colour-space information)"
                               : "a %lu-byte information header instead of 40",
                  static_cast<unsigned long>(info_size));
        fixes |= colour_space ? fix_colour_space : fix_format;
    }
    if (width < 1 || width > 32) {
        found.add("%lld pixels wide instead of 1 to 32", static_cast<long long>(width));
        fixes |= fix_width;
    }
    if (height == 0) {
        found.add("a height of 0 instead of at least 1");
        fixes |= fix_again;
    }
    if (height < 0) {
        found.add("top-down (height %lld) instead of bottom-up", static_cast<long long>(height));
        fixes |= fix_top_down;
    }
    if (planes != 1) {
        found.add("%lu planes instead of 1", static_cast<unsigned long>(planes));
        fixes |= fix_again;
    }
    if (bits != 1) {
        found.add("%lu bits per pixel instead of 1", static_cast<unsigned long>(bits));
        fixes |= fix_depth;
    }
    if (compression != 0) {
        found.add("compression %lu instead of 0 (none)", static_cast<unsigned long>(compression));
        fixes |= fix_compression;
    }
    // Rows other than 32 one-bit pixels at byte 62: the picture is misread, and
    // how many rows the file holds then says nothing of its own.
    const bool misread = (fixes & ~fix_top_down) != 0;
    const std::int64_t lines = height < 0 ? -height : height;
    // A height of 0 has its own phrase already and gives no number to compare with.
    const bool rows_differ = lines != 0 && rows != lines;
    if (rows_differ && !misread) {
        found.add("%lld whole rows behind byte 62 instead of the %lld of its height", static_cast<long long>(rows),
                  static_cast<long long>(lines));
        fixes |= fix_again;
    }
    // Must be tested before begin_list, which resets the count.
    if (found.count == 0)
        return false;
    write_hint(w.hint, fixes);

    found.begin_list();
    // Returns before the remarks on single rows, which would make no sense for a misread picture.
    // Top-down order alone does not count as misread and goes on below.
    if (misread) {
        found.add("%s", rows > 0 ? "the listing does not show the picture: it is converted as if rows of 32 one-bit "
                                   "pixels started at byte 62"
                                 : no_rows);
        return true;
    }
    if (height < 0)
        found.add("the rows come out bottom row first");
    // A file cut short lacks its last stored rows, which are the top of a bottom-up picture and
    // the bottom of a top-down one. With height 20 and 134 bytes, (134 - 62) / 4 = 18 rows are
    // there and "the top 2 rows are missing".
    const char* end = height < 0 ? "bottom" : "top";
    if (rows + 1 == lines)
        found.add("the %s row is missing", end);
    else if (rows < lines)
        found.add("the %s %lld rows are missing", end, static_cast<long long>(lines - rows));
    if (rows == lines + 1)
        found.add("1 row of trailing data is listed as a pixel row");
    else if (rows > lines)
        found.add("%lld rows of trailing data are listed as pixel rows", static_cast<long long>(rows - lines));
    return true;
}

// Each test adds at most one warning at w[n], so picture_warnings_max must grow with any further
// test.
int describe_picture(const bitmap_facts& facts, bitmap_warning (&w)[picture_warnings_max])
{
    // Without rows the last test would report that no pixel is set in 0 rows.
    if (facts.rows <= 0)
        return 0;
    int n = 0;
    const auto rows = static_cast<long long>(facts.rows);
    const std::int64_t counted = facts.rows * facts.width;
    // Strictly more than half, in whole numbers: of 16 rows of 32 pixels, 512 in all, 257 set
    // pixels warn and 256 do not.
    if (2 * facts.set_pixels > counted) {
        std::snprintf(w[n].text, warning_text_size,
                      "%lld of %lld pixels set; a drawing dark on light lists its background",
                      static_cast<long long>(facts.set_pixels), static_cast<long long>(counted));
        std::snprintf(w[n].hint, warning_hint_size, "invert the picture before making it one bit; %s", recipes);
        ++n;
    }
    // Pixels this far left light no bit of the row byte: even pixel 5 would need bit 13 - 5 = 8,
    // one past the top.
    if (facts.early_rows > 0) {
        std::snprintf(w[n].text, warning_text_size,
                      "pixels set in columns 0 to 5 in %lld of %lld row%s; only columns 6 to 31 reach the listing",
                      static_cast<long long>(facts.early_rows), rows, plural(facts.rows));
        std::snprintf(w[n].hint, warning_hint_size, "move the drawing right, into columns 6 to 31; %s", drawing);
        ++n;
    }
    if (!facts.any_bit) {
        std::snprintf(w[n].text, warning_text_size, "no pixel set in its %lld row%s; the listing is all $0", rows,
                      plural(facts.rows));
        std::snprintf(w[n].hint, warning_hint_size,
                      "check the colours and transparency: a set pixel is colour 1 of the colour table; %s", recipes);
        ++n;
    }
    return n;
}

} // namespace bmplist
