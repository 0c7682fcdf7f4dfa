// The conversion on bytes: the fold, the pixel counts, the listing's entries and the preview's lines.
#include "bmplist.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <iterator>
#include <string>
#include <string_view>
#include <cstring>

namespace bmplist {
namespace {

// The pixels p for which in(p) holds, in a row's word as vectors load it, b0
// to b3 in bits 0-7 to 24-31: pixel p is bit 8 (p / 8) + 7 - p % 8.
constexpr std::uint32_t lane_pixels(auto in)
{
    std::uint32_t m = 0;
    for (int p = 0; p < 32; ++p)
        m |= in(p) ? 1u << (8 * (p / 8) + 7 - p % 8) : 0u;
    return m;
}
constexpr std::uint32_t early = lane_pixels([](int p) { return bits_lit(p) == 0; });

// The row word's pixels 8 to 31, pixel p at bit 31 - p, from the word as vectors load it; pixels 0 to 7 would make
// it a byte swap, which does not vectorise. Pixels 6 and 7 share their bits only with pixels that light two, and 0
// to 5 light none, so these are all that decide whether a row shows as drawn.
constexpr std::uint32_t from_pixel_8(std::uint32_t w) { return w >> 24 | (w >> 8 & 0xFF00) | (w << 8 & 0xFF0000); }

// In that word, the pixels that light two bits, and where bit t is set in shared(d), pixels 31 - t and 31 - t - d
// light a bit in common.
constexpr std::uint32_t two_bits = from_pixel_8(lane_pixels([](int p) { return std::popcount(bits_lit(p)) == 2; }));
// How far window k lies from the first.
constexpr int step(int k) { return fold_windows[0] - fold_windows[k]; }

consteval std::uint32_t shared(int d)
{
    std::uint32_t m = 0;
    for (int t = 0; t + d < 32; ++t)
        m |= (bits_lit(31 - t) & bits_lit(31 - t - d)) != 0 ? 1u << t : 0u;
    return m;
}

// Adds the n rows to counts; only where narrow may pixels lie past width (measured: 120 ms for 128 Mi rows of 32
// pixels, 135 ms looking past the width; 180 ms with the display's share from the four windows).
template <bool narrow>
void count_rows(const unsigned char* rows, std::size_t n, std::uint32_t width, picture_counts& total)
{
    picture_counts counts = total;  // a copy, which no byte of the rows can alias (measured: 6 ms less)
    const std::uint32_t beyond = ~width & ~early, width_8 = from_pixel_8(width);
    const auto lane_sum = [](std::uint32_t x) { return (x & 0xFF) + (x >> 8 & 0xFF) + (x >> 16 & 0xFF) + (x >> 24); };
    // 28 rows at a time, their set pixels added up in the bytes of a word, to each of which a row adds 8 at most.
    for (std::size_t start = 0; start < n; start += 28) {
        const std::size_t end = std::min(n, start + 28);
        std::uint32_t set = 0, drawn_set = 0, early_rows = 0, shown = 0, past = 0, any = 0;
        for (std::size_t i = start; i < end; ++i) {
            const unsigned char* r = rows + i * row_bytes;
            const std::uint32_t all = r[0] | r[1] << 8 | r[2] << 16 | std::uint32_t{r[3]} << 24;
            const std::uint32_t w = narrow ? all & width : all, v = from_pixel_8(all) & width_8;
            // Shown as drawn: no set pixel lights two bits, and no two share one.
            const std::uint32_t drawn = (v & (two_bits | (v >> step(1) & shared(step(1))) | (v >> step(2) & shared(step(2))) |
                                              (v >> step(3) & shared(step(3))))) == 0;
            // The set bits of each byte, the sums of pairs of bits then of fours then of eights.
            const std::uint32_t pairs = w - (w >> 1 & 0x55555555u);
            const std::uint32_t fours = (pairs & 0x33333333u) + (pairs >> 2 & 0x33333333u);
            const std::uint32_t bytes = (fours + (fours >> 4)) & 0x0F0F0F0Fu;
            set += bytes;
            // The set pixels that reach a bit: of b0's only 6 and 7, its lowest pair of bits.
            drawn_set += ((bytes & ~0xFFu) | (pairs & 3)) & (0u - drawn);
            early_rows += (w & early) != 0;
            shown += drawn;
            past += narrow && (all & beyond) != 0;
            any |= all;
        }
        counts.set_pixels += lane_sum(set);
        counts.drawn_set += lane_sum(drawn_set);
        counts.early_rows += early_rows;
        counts.blurred_rows += static_cast<std::int64_t>(end - start - shown);
        counts.past_rows += past;
        counts.any_bit = counts.any_bit || any != 0;
    }
    counts.rows += static_cast<std::int64_t>(n);
    total = counts;
}

// The row word's four windows a byte at a time: the word itself would be a byte swap, which does not vectorise.
constexpr std::uint8_t fold_bytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    return static_cast<std::uint8_t>(b0 << 6 | b1 >> 2 | b1 << 4 | b2 >> 4 | b2 << 2 | b3 >> 6 | b3);
}

// The fold, the pixels that light two bits and the pairs that share one, each against fold_windows, a pixel at a time.
constexpr bool follows_windows()
{
    for (int p = 0; p < 32; ++p) {
        const std::uint32_t w = 1u << (31 - p), v = from_pixel_8(lane_pixels([p](int q) { return q == p; }));
        if (fold_bytes(static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                       static_cast<std::uint8_t>(w)) != bits_lit(p) ||
            ((two_bits & v) != 0) != (std::popcount(bits_lit(p)) == 2))
            return false;
    }
    return true;
}
static_assert(follows_windows());

// Every byte's entry with its ",", padded to 4 bytes, and its length.
struct entry { char text[4]; std::uint8_t size; };
constexpr std::array<entry, 256> entries = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<entry, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        table[v] = v < 16 ? entry{{'$', digits[v], ',', ','}, 3} : entry{{'$', digits[v >> 4], digits[v & 15], ','}, 4};
    return table;
}();

} // namespace

std::uint8_t fold_row(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) { return fold_bytes(b0, b1, b2, b3); }

void fold_rows(const unsigned char* rows, std::size_t n, unsigned char* out)
{
    // Folded in reading order, which vectorises where a loop storing backwards
    // does not, then reversed a word of 8 bytes from each end at a time.
    for (std::size_t i = 0; i < n; ++i, rows += row_bytes)
        out[i] = fold_row(rows[0], rows[1], rows[2], rows[3]);
    std::size_t lo = 0, hi = n;
    for (; hi - lo >= 16; lo += 8, hi -= 8) {
        unsigned char a[8], b[8];
        std::memcpy(a, out + lo, 8);
        std::memcpy(b, out + hi - 8, 8);
        std::reverse_copy(b, b + 8, out + lo);
        std::reverse_copy(a, a + 8, out + hi - 8);
    }
    std::reverse(out + lo, out + hi);
}

void count_pixels(const unsigned char* rows, std::size_t n, picture_counts& counts)
{
    const std::uint32_t width = lane_pixels([&counts](int p) { return p < counts.width; });
    (width == ~0u ? count_rows<false> : count_rows<true>)(rows, n, width, counts);
}

std::size_t list_block(const unsigned char* bytes, std::size_t n, bool first, bool last, char* text)
{
    // Each entry is copied whole, "," and padding too, and the next one starts
    // where its own text ends; the "," before the first is the last one's of the block before.
    if (n == 0)
        return last && !first ? static_cast<std::size_t>(std::copy_n("\r\n", 2, text) - text) : 0;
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
    const auto bit = [](unsigned v, int b) { return (v >> b & 1) != 0 ? '#' : '.'; };
    char* p = line;
    for (int pixel = 0; pixel < 32; ++pixel) {
        if (pixel == 6)
            *p++ = ' ';  // pixels 0 to 5 stand apart: they never reach the byte
        *p++ = bit(row[pixel / 8], 7 - pixel % 8);
    }
    p = std::copy_n("  ", 2, p);
    for (int b = 7; b >= 0; --b)
        *p++ = bit(byte, b);
    p = std::copy_n("  ", 2, p);
    p += list_block(&byte, 1, true, false, p);
    *p++ = '\n';
    return static_cast<std::size_t>(p - line);
}

namespace {

// C's keywords and C++'s, which the header is compiled as too.
constexpr std::string_view keywords[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char",
    "char8_t", "char16_t", "char32_t", "class", "co_await", "co_return", "co_yield", "compl", "concept", "const",
    "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete", "do", "double",
    "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires", "restrict", "return",
    "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
    "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "typeof", "typeof_unqual", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq"};

} // namespace

std::string c_name(std::string_view stem)
{
    const bool digit = stem.empty() || (stem[0] >= '0' && stem[0] <= '9');
    std::string name(digit ? "_" : "");
    for (const char c : stem)
        name += std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80 ? c : '_';
    // A leading _ and a capital or a second _ is the compilers' own (_Bool, __int128), and main the program's.
    const bool reserved = name.size() > 1 && name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'));
    if (reserved || name == "main" || std::find(std::begin(keywords), std::end(keywords), name) != std::end(keywords))
        name += '_';
    return name;
}

std::string c_head(const std::string& name, std::int64_t n)
{
    // The whole name, so that _x.png and x.png give two guards.
    const std::string guard = "BMPLIST_" + name + "_H";
    return "/* made by bmplist: " + std::to_string(n) + (n == 1 ? " row" : " rows") +
           ", one byte a row, top row first, bit 7 the leftmost column */\n" +
           "#ifndef " + guard + "\n#define " + guard + "\n" +
           (n == 0 ? "/* the listing is empty: no array */\n"
                   : "static const unsigned char " + name + "[" + std::to_string(n) + "] = {\n    ");
}

std::size_t c_block(const unsigned char* bytes, std::size_t n, std::size_t at, bool last, char* text)
{
    char* p = text;
    for (std::size_t i = 0; i < n; ++i, ++at) {
        if (at > 0)
            p = std::copy_n(at % c_entries_a_line == 0 ? ",\n    " : ", ", at % c_entries_a_line == 0 ? 6 : 2, p);
        p = std::copy_n("0x", 2, p);
        *p++ = "0123456789abcdef"[bytes[i] >> 4];
        *p++ = "0123456789abcdef"[bytes[i] & 15];
    }
    if (last)
        p = std::copy_n(at == 0 ? "#endif\n" : "\n};\n#endif\n", at == 0 ? 7 : 11, p);
    return static_cast<std::size_t>(p - text);
}

} // namespace bmplist
