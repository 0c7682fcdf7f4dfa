// The conversion on bytes: the fold, the pixel counts, the listing's entries and the preview's lines.
#include "bmplist.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace bmplist {

namespace {

// The fold's four windows of a row, the row word b0b1b2b3 shifted right by
// 18, 12, 6 and 0, a byte lane at a time: the bytes of what each lights in the
// row byte, in bits 0 to 7 (byte lanes vectorise).
struct windows { unsigned w18, w12, w6, w0; };
windows windows_of(unsigned b0, unsigned b1, unsigned b2, unsigned b3)
{
    return {((b1 >> 2) | (b0 << 6)) & 0xFF, ((b2 >> 4) | (b1 << 4)) & 0xFF, ((b3 >> 6) | (b2 << 2)) & 0xFF, b3};
}

} // namespace

std::uint8_t fold_row(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    const windows w = windows_of(b0, b1, b2, b3);
    return static_cast<std::uint8_t>(w.w18 | w.w12 | w.w6 | w.w0);
}

void fold_rows(const unsigned char* rows, std::size_t n, unsigned char* out)
{
    // Folded in reading order, which vectorises where a loop storing backwards
    // does not, then reversed a word of 8 bytes from each end at a time.
    for (std::size_t i = 0; i < n; ++i, rows += row_bytes)
        out[i] = fold_row(rows[0], rows[1], rows[2], rows[3]);
    const auto swapped = [](std::uint64_t w) {
        w = (w & 0x00FF00FF00FF00FFu) << 8 | (w >> 8 & 0x00FF00FF00FF00FFu);
        w = (w & 0x0000FFFF0000FFFFu) << 16 | (w >> 16 & 0x0000FFFF0000FFFFu);
        return w << 32 | w >> 32;
    };
    std::size_t lo = 0, hi = n;
    for (; hi - lo >= 16; lo += 8, hi -= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, out + lo, 8);
        std::memcpy(&b, out + hi - 8, 8);
        a = swapped(a);
        b = swapped(b);
        std::memcpy(out + lo, &b, 8);
        std::memcpy(out + hi - 8, &a, 8);
    }
    std::reverse(out + lo, out + hi);
}

namespace {

// The set bits of x, as fields of 2, 4 and then 8 bits added up: a loop of
// these vectorises, where std::popcount is a library call per row on the
// x86-64 baseline (measured: 9 ms against 65 ms for 16 Mi rows).
std::uint32_t set_bits_by_byte(std::uint32_t x)
{
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    return (x + (x >> 4)) & 0x0F0F0F0Fu;
}

// The pixels p for which in(p) holds, in a row's word as vectors load it, b0
// to b3 in bits 0-7 to 24-31: pixel p is bit 8 (p / 8) + 7 - p % 8.
constexpr std::uint32_t lane_pixels(bool (*in)(int))
{
    std::uint32_t m = 0;
    for (int p = 0; p < 32; ++p)
        m |= in(p) ? 1u << (8 * (p / 8) + 7 - p % 8) : 0u;
    return m;
}
constexpr std::uint32_t early = lane_pixels([](int p) { return bits_lit(p) == 0; });
constexpr std::uint32_t two_bits = lane_pixels([](int p) { return std::popcount(bits_lit(p)) == 2; });

} // namespace

namespace {

// Adds the n rows to counts; only where narrow may pixels lie past width (measured: 172 ms for 128 Mi rows of
// 32 pixels, 190 ms looking past the width, 125 ms without the display's share either).
template <bool narrow>
void count_rows(const unsigned char* rows, std::size_t n, std::uint32_t width, picture_counts& counts)
{
    const std::uint32_t beyond = ~width & ~early;
    // One pass, counted in 32 bits as the vectors take them, at most 2^20 rows at a time.
    for (std::size_t start = 0; start < n; start += std::size_t{1} << 20) {
        const std::size_t end = std::min(n, start + (std::size_t{1} << 20));
        std::uint32_t set = 0, early_rows = 0, shown = 0, drawn_set = 0, past = 0, any = 0;
        for (std::size_t i = start; i < end; ++i) {
            const unsigned char* r = rows + i * row_bytes;
            const std::uint32_t all = r[0] | r[1] << 8 | r[2] << 16 | std::uint32_t{r[3]} << 24;
            const std::uint32_t w = narrow ? all & width : all;
            const windows f = windows_of(w & 0xFF, w >> 8 & 0xFF, w >> 16 & 0xFF, w >> 24);
            const std::uint32_t lit = f.w18 | f.w12 | f.w6 | f.w0;
            // Where no pixel lights two bits, each falls in one window; windows that share no bit add up to their OR.
            const std::uint32_t drawn = ((w & two_bits) | ((f.w18 + f.w12 + f.w6 + f.w0) ^ lit)) == 0;
            // The set pixels that reach a bit: all but those of b0 other than 6 and 7 (its bits 1 and 0).
            const std::uint32_t bytes = set_bits_by_byte(w), in_row = (bytes * 0x01010101u) >> 24;
            const std::uint32_t reaching = in_row - (bytes & 0xFF) + (w & 1) + (w >> 1 & 1);
            set += in_row;
            any |= all;
            early_rows += (w & early) != 0;
            shown += drawn;
            drawn_set += (0u - drawn) & reaching;
            past += narrow && (all & beyond) != 0;
        }
        counts.set_pixels += set;
        counts.early_rows += early_rows;
        counts.blurred_rows += static_cast<std::int64_t>(end - start - shown);
        counts.drawn_set += drawn_set;
        counts.past_rows += past;
        counts.any_bit = counts.any_bit || any != 0;
    }
    counts.rows += static_cast<std::int64_t>(n);
}

} // namespace

void count_pixels(const unsigned char* rows, std::size_t n, picture_counts& counts)
{
    std::uint32_t width = 0;
    for (std::int64_t p = 0; p < counts.width; ++p)
        width |= 1u << (8 * (p / 8) + 7 - p % 8);
    (width == ~0u ? count_rows<false> : count_rows<true>)(rows, n, width, counts);
}

namespace {

// Every byte's entry with its ",", padded to 4 bytes, and its length.
struct entry { char text[4]; std::uint8_t size; };

constexpr std::array<entry, 256> make_entries()
{
    constexpr char digits[] = "0123456789abcdef";
    std::array<entry, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        table[v] = v < 16 ? entry{{'$', digits[v], ',', ','}, 3} : entry{{'$', digits[v >> 4], digits[v & 15], ','}, 4};
    return table;
}
constexpr std::array<entry, 256> entries = make_entries();

// Writes bits from to 7 of v (bit 7 the first) as text, '#' set and '.' clear; returns where it ended.
char* bits_of(unsigned v, int from, char* p)
{
    for (int b = from; b < 8; ++b)
        *p++ = (v >> (7 - b) & 1) != 0 ? '#' : '.';
    return p;
}

} // namespace

std::size_t list_block(const unsigned char* bytes, std::size_t n, bool first, bool last, char* text)
{
    // Each entry is copied whole, "," and padding too, and the next one starts
    // where its own text ends; the "," before the first is the last one's of the block before.
    if (n == 0)
        return 0;
    std::size_t used = 0;
    if (!first)
        text[used++] = ',';
    for (std::size_t i = 0; i < n; ++i) {
        const entry& e = entries[bytes[i]];
        std::memcpy(text + used, e.text, 4);
        used += e.size;
    }
    --used;
    return last ? static_cast<std::size_t>(std::copy_n("\r\n", 2, text + used) - text) : used;
}

std::size_t preview_line(const unsigned char* row, char* line)
{
    const std::uint8_t byte = fold_row(row[0], row[1], row[2], row[3]);
    char* p = line;
    // Pixels 0 to 5 stand apart: they never reach the byte.
    p = bits_of(row[0] >> 2, 2, p);
    *p++ = ' ';
    p = bits_of(row[0], 6, p);
    for (int i = 1; i < 4; ++i)
        p = bits_of(row[i], 0, p);
    p = bits_of(byte, 0, std::copy_n("  ", 2, p));
    p = std::copy_n("  ", 2, p);
    p += list_block(&byte, 1, true, false, p);
    *p++ = '\n';
    return static_cast<std::size_t>(p - line);
}

} // namespace bmplist
