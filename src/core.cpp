// The conversion on bytes: the fold, the pixel counts, the listing's entries and the preview's lines.
#include "bmplist.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace bmplist {

std::uint8_t fold_row(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    // The row word b0b1b2b3 ORed with itself shifted right by 6, 12 and 18, a
    // byte lane at a time: only the low byte is kept, and byte lanes vectorise.
    const unsigned w18 = (b1 >> 2) | (b0 << 6);
    const unsigned w12 = (b2 >> 4) | (b1 << 4);
    const unsigned w6 = (b3 >> 6) | (b2 << 2);
    return static_cast<std::uint8_t>(w18 | w12 | w6 | b3);
}

void fold_rows(const unsigned char* rows, std::size_t n, unsigned char* out)
{
    for (std::size_t i = 0; i < n; ++i, rows += row_bytes)
        out[n - 1 - i] = fold_row(rows[0], rows[1], rows[2], rows[3]);
}

std::int64_t counted_width(const unsigned char* head, std::size_t head_size)
{
    if (head_size < static_cast<std::size_t>(pixel_data_offset) || head[0] != 'B' || head[1] != 'M')
        return 32;
    const auto width = static_cast<std::int32_t>(std::uint32_t{head[18]} | std::uint32_t{head[19]} << 8 |
                                                 std::uint32_t{head[20]} << 16 | std::uint32_t{head[21]} << 24);
    return width >= 1 && width <= 32 ? width : 32;
}

namespace {

// Pixel p is bit 31 - p of the row word. Columns 6 to 31 reach the byte; of
// them, pixels 12, 13, 18, 19, 24 and 25 reach two bits each.
constexpr std::uint32_t reaching = 0x03FFFFFFu;
constexpr std::uint32_t two_bits = 1u << 19 | 1u << 18 | 1u << 13 | 1u << 12 | 1u << 7 | 1u << 6;

// Whether the set pixels of columns 6 to 31 in w light a bit each, no two the
// same: then, and only then, none lights two and the byte has a bit for each.
bool shows_as_drawn(std::uint32_t w)
{
    const std::uint32_t p = w & reaching;
    const std::uint32_t byte = (p >> 18 | p >> 12 | p >> 6 | p) & 0xFFu;
    return (p & two_bits) == 0 && std::popcount(byte) == std::popcount(p);
}

} // namespace

void count_pixels(const unsigned char* rows, std::size_t n, picture_counts& counts)
{
    const std::uint32_t counted = ~std::uint32_t{0} << (32 - counts.width);
    const std::uint32_t early = counted & ~reaching;
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i, rows += row_bytes) {
        const std::uint32_t w = std::uint32_t{rows[0]} << 24 | std::uint32_t{rows[1]} << 16 |
                                std::uint32_t{rows[2]} << 8 | rows[3];
        any |= w;
        counts.set_pixels += std::popcount(w & counted);
        counts.early_rows += (w & early) != 0;
        counts.blurred_rows += !shows_as_drawn(w & counted);
    }
    counts.rows += static_cast<std::int64_t>(n);
    counts.any_bit = counts.any_bit || any != 0;
}

namespace {

// Every byte's entry with its ",", padded to entry_max, and its length.
struct entry {
    char text[entry_max];
    std::uint8_t size;
};

constexpr std::array<entry, 256> make_entries()
{
    constexpr char digits[] = "0123456789abcdef";
    std::array<entry, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        if (v < 16)
            table[v] = {{'$', digits[v], ',', ','}, 3};
        else
            table[v] = {{'$', digits[v >> 4], digits[v & 15], ','}, 4};
    }
    return table;
}

constexpr std::array<entry, 256> entries = make_entries();

// The eight bits of every byte value as text, the top bit first: '#' set, '.' clear.
constexpr std::array<std::array<char, 8>, 256> make_bit_texts()
{
    std::array<std::array<char, 8>, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned b = 0; b < 8; ++b)
            table[v][b] = (v >> (7 - b) & 1) != 0 ? '#' : '.';
    return table;
}

constexpr std::array<std::array<char, 8>, 256> bit_texts = make_bit_texts();

} // namespace

std::size_t list_entries(const unsigned char* bytes, std::size_t n, char* text)
{
    // Each entry is copied whole, "," and padding too, and the next one starts
    // where its own text ends: the last "," is dropped by the length alone.
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const entry& e = entries[bytes[i]];
        std::memcpy(text + used, e.text, entry_max);
        used += e.size;
    }
    return used == 0 ? 0 : used - 1;
}

std::size_t preview_line(const unsigned char* row, char* line)
{
    const std::uint8_t byte = fold_row(row[0], row[1], row[2], row[3]);
    char* p = line;
    // Pixels 0 to 5 stand apart: they never reach the byte.
    p = std::copy_n(bit_texts[row[0]].data(), 6, p);
    *p++ = ' ';
    p = std::copy_n(bit_texts[row[0]].data() + 6, 2, p);
    for (int i = 1; i < 4; ++i)
        p = std::copy_n(bit_texts[row[i]].data(), 8, p);
    p = std::copy_n("  ", 2, p);
    p = std::copy_n(bit_texts[byte].data(), 8, p);
    p = std::copy_n("  ", 2, p);
    p += list_entries(&byte, 1, p);
    *p++ = '\n';
    return static_cast<std::size_t>(p - line);
}

} // namespace bmplist
