// The preview: each row of the bitmap beside the byte it gave, as pixels and bits.
#include "bmplist.h"
#include "stream.h"

#include <array>
#include <cstring>

namespace bmplist {
namespace {

// Bytes of display.out a block; their lines take at most 49 times as many.
constexpr std::size_t block = std::size_t{1} << 14;

// The eight bits of every byte value as text, bit 7 first: '#' set, '.' clear.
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

std::size_t preview_line(const unsigned char* row, std::uint8_t byte, char* line)
{
    constexpr char digits[] = "0123456789abcdef";
    char* p = line;
    // Pixels 0 to 5 stand apart: they never reach the byte.
    std::memcpy(p, bit_texts[row[0]].data(), 6);
    p += 6;
    *p++ = ' ';
    std::memcpy(p, bit_texts[row[0]].data() + 6, 2);
    p += 2;
    for (int i = 1; i < 4; ++i, p += 8)
        std::memcpy(p, bit_texts[row[i]].data(), 8);
    *p++ = ' ';
    *p++ = ' ';
    std::memcpy(p, bit_texts[byte].data(), 8);
    p += 8;
    *p++ = ' ';
    *p++ = ' ';
    *p++ = '$';
    if (byte >= 16)
        *p++ = digits[byte >> 4];
    *p++ = digits[byte & 15];
    *p++ = '\n';
    return static_cast<std::size_t>(p - line);
}

void write_preview(run_stream& bitmap_in, run_stream& packed_in, run_stream& preview_out)
{
    const std::int64_t bytes = packed_in.size;
    const std::int64_t rows = whole_rows(bitmap_in.size);
    const std::int64_t lines = bytes < rows ? bytes : rows;
    if (packed_in.file == nullptr || bitmap_in.file == nullptr)
        return;

    const std::size_t n_max = at_most(lines, block);
    const page_buffer packed_memory = allocate_pages(packed_in, n_max);
    const page_buffer row_memory = allocate_pages(bitmap_in, n_max * row_bytes);
    const page_buffer text_memory = allocate_pages(preview_out, n_max * preview_line_max);
    if (packed_memory.bytes == nullptr || row_memory.bytes == nullptr || text_memory.bytes == nullptr)
        return;
    char* const text = reinterpret_cast<char*>(text_memory.bytes);

    // Byte k of display.out came from the row k places before the bitmap's
    // last: a block of bytes read forwards takes its rows from a block of the
    // bitmap read at once and walked backwards.
    for (std::int64_t k = 0; k < lines;) {
        const std::size_t n = at_most(lines - k, block);
        const std::int64_t first_row = rows - k - static_cast<std::int64_t>(n);
        if (!read_or_fail(packed_in, packed_memory.bytes, n) ||
            !seek_or_fail(bitmap_in, pixel_data_offset + first_row * row_bytes) ||
            !read_or_fail(bitmap_in, row_memory.bytes, n * row_bytes))
            return;
        std::size_t used = 0;
        for (std::size_t j = 0; j < n; ++j)
            used += preview_line(row_memory.bytes + (n - 1 - j) * row_bytes, packed_memory.bytes[j], text + used);
        if (const int error = write_quietly(preview_out, text, used); error != 0) {
            fail(preview_out, "write error", error);
            return;
        }
        k += static_cast<std::int64_t>(n);
    }
    // The two files no longer belong together: one was cut since the run wrote them.
    if (bytes != rows)
        fail_short_read(bytes < rows ? packed_in : bitmap_in, 0);
}

} // namespace bmplist
