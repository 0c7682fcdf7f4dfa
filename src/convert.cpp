// Stage 1: fold every four-byte pixel row of the bitmap into one byte and store
// the bytes in reverse reading order.
#include "bitmap_header.h"
#include "bmplist.h"
#include "stream.h"
#include "writer.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace bmplist {
namespace {

// Bitmap bytes per read and row bytes per write at most, both multiples of page.
constexpr std::size_t read_block = std::size_t{1} << 18;
constexpr std::size_t out_block = std::size_t{1} << 18;

// Row bytes for the positions [from, to) of packed_out, the one for position p
// at bytes[to - 1 - p]: in reading order, so that the fold loop runs forwards
// and vectorises; they are put in file order just before the write.
struct pending_rows {
    unsigned char* bytes;
    unsigned char* spare;  // the other buffer, being written meanwhile
    std::int64_t from;
    std::int64_t to;
};

std::uint64_t byte_swap(std::uint64_t x)
{
    x = (x & 0x00FF00FF00FF00FFu) << 8 | (x >> 8 & 0x00FF00FF00FF00FFu);
    x = (x & 0x0000FFFF0000FFFFu) << 16 | (x >> 16 & 0x0000FFFF0000FFFFu);
    return x << 32 | x >> 32;
}

// Reverses n bytes eight at a time from both ends; std::reverse goes a byte at a time.
void reverse_bytes(unsigned char* first, std::size_t n)
{
    unsigned char* last = first + n;
    for (; last - first >= 16; first += 8) {
        last -= 8;
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, first, 8);
        std::memcpy(&tail, last, 8);
        head = byte_swap(head);
        tail = byte_swap(tail);
        std::memcpy(first, &tail, 8);
        std::memcpy(last, &head, 8);
    }
    std::reverse(first, last);
}

// The bits of a row that count as its pixels, and those of columns 0 to 5, as
// masks over the row's four bytes loaded in memory order.
struct pixel_mask {
    std::uint32_t counted = ~std::uint32_t{0};
    std::uint32_t early = 0;
};

pixel_mask mask_for(std::int64_t width)
{
    unsigned char counted[row_bytes] = {};
    unsigned char early[row_bytes] = {0xFC, 0, 0, 0};
    for (std::int64_t p = 0; p < width; ++p)
        counted[p / 8] = static_cast<unsigned char>(counted[p / 8] | 0x80u >> (p % 8));
    early[0] &= counted[0];
    pixel_mask m;
    std::memcpy(&m.counted, counted, sizeof counted);
    std::memcpy(&m.early, early, sizeof early);
    return m;
}

// The two loops over a read's rows, written once and compiled for the base
// instruction set and, on x86-64, for AVX2 and AVX-512 as well: with their
// wider vectors the fold runs two to three times as fast, and fold and count
// together cost no more than the base set's fold alone. The bit count is the
// classic one of adding neighbouring fields, which the compiler vectorises.
[[gnu::always_inline]] inline void fold_loop(const unsigned char* row, std::size_t n, unsigned char* out)
{
    for (std::size_t i = 0; i < n; ++i, row += row_bytes)
        out[i] = fold_row(row[0], row[1], row[2], row[3]);
}

[[gnu::always_inline]] inline void count_loop(const unsigned char* row, std::size_t n, const pixel_mask& mask,
                                               bitmap_facts& facts)
{
    // n is at most a read's rows, so 32 bits hold the counts.
    std::uint32_t any = 0;
    std::uint32_t set = 0;
    std::uint32_t early = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t w;
        std::memcpy(&w, row + i * sizeof w, sizeof w);
        any |= w;
        w &= mask.counted;
        early += (w & mask.early) != 0;
        w = w - ((w >> 1) & 0x55555555u);
        w = (w & 0x33333333u) + ((w >> 2) & 0x33333333u);
        w = (w + (w >> 4)) & 0x0F0F0F0Fu;
        w += w >> 8;
        set += (w + (w >> 16)) & 0x3Fu;
    }
    facts.rows += static_cast<std::int64_t>(n);
    facts.set_pixels += static_cast<std::int64_t>(set);
    facts.early_rows += static_cast<std::int64_t>(early);
    facts.any_bit = facts.any_bit || any != 0;
}

struct row_loops {
    void (*fold)(const unsigned char* row, std::size_t n, unsigned char* out);
    void (*count)(const unsigned char* row, std::size_t n, const pixel_mask& mask, bitmap_facts& facts);
};

void fold_base(const unsigned char* row, std::size_t n, unsigned char* out) { fold_loop(row, n, out); }
void count_base(const unsigned char* row, std::size_t n, const pixel_mask& mask, bitmap_facts& facts)
{
    count_loop(row, n, mask, facts);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void fold_avx2(const unsigned char* row, std::size_t n, unsigned char* out)
{
    fold_loop(row, n, out);
}
[[gnu::target("avx2")]] void count_avx2(const unsigned char* row, std::size_t n, const pixel_mask& mask,
                                        bitmap_facts& facts)
{
    count_loop(row, n, mask, facts);
}
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl")]] void fold_avx512(const unsigned char* row, std::size_t n,
                                                                      unsigned char* out)
{
    fold_loop(row, n, out);
}
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl")]] void count_avx512(const unsigned char* row, std::size_t n,
                                                                       const pixel_mask& mask, bitmap_facts& facts)
{
    count_loop(row, n, mask, facts);
}

// The widest loops that this processor, and a system that saves its vector
// registers (OSXSAVE, then XCR0), runs.
row_loops loops_of_this_processor()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return {fold_base, count_base};
    unsigned saved = 0, high = 0;
    __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
        return {fold_base, count_base};
    const unsigned avx512 = bit_AVX512F | bit_AVX512BW | bit_AVX512DQ | bit_AVX512VL;
    if ((saved & 0xE6) == 0xE6 && (b & avx512) == avx512)
        return {fold_avx512, count_avx512};
    if ((saved & 0x6) == 0x6 && (b & bit_AVX2) != 0)
        return {fold_avx2, count_avx2};
    return {fold_base, count_base};
}
#endif

// Asking the processor costs more than folding a small bitmap (in a virtual
// machine, where the question traps, a tenth of a millisecond), so only a
// large one asks.
row_loops loops_for(std::int64_t rows)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (rows >= 65536)
        return loops_of_this_processor();
#endif
    (void)rows;
    return {fold_base, count_base};
}

void write_pending(block_writer& writer, pending_rows& rows)
{
    const auto n = static_cast<std::size_t>(rows.to - rows.from);
    if (n > 0) {
        reverse_bytes(rows.bytes, n);
        write_block(writer, rows.bytes, n, rows.from);
        std::swap(rows.bytes, rows.spare);
    }
    rows.to = rows.from;
}

} // namespace

std::uint8_t fold_row(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    // The row word b0b1b2b3 ORed with itself shifted right by 6, 12 and 18,
    // taken a byte lane at a time so that the loop below vectorises.
    unsigned w18 = (b1 >> 2) | (b0 << 6);
    unsigned w12 = (b2 >> 4) | (b1 << 4);
    unsigned w6 = (b3 >> 6) | (b2 << 2);
    return static_cast<std::uint8_t>(w18 | w12 | w6 | b3);
}

void convert_rows(run_stream& bitmap_in, run_stream& packed_out, bitmap_facts& facts)
{
    // The header is read with the first rows, in one read from the start:
    // all of a file too short for a row, else the header and the whole rows.
    const std::int64_t size = bitmap_in.size;
    const std::int64_t row_count = whole_rows(size);
    std::int64_t unread = row_count > 0 ? pixel_data_offset + row_count * row_bytes : size;
    if (bitmap_in.file == nullptr || bitmap_in.failed || unread == 0)
        return;

    // Buffers sized to the work: a small bitmap touches a few pages. The page
    // before the read area takes the up to three bytes of a row that a read
    // split, so that they precede the rest of that row.
    const std::size_t read_area =
        at_most((unread + std::int64_t{page} - 1) / std::int64_t{page} * std::int64_t{page}, read_block);
    const std::size_t out_area = at_most(row_count, out_block);
    // A second thread pays only when it can write one block while the next fills.
    bool threaded = row_count > 0 && (row_count - 1) / std::int64_t{out_block} >= 1;
    const page_buffer in_memory = allocate_pages(bitmap_in, page + read_area);
    if (in_memory.bytes == nullptr)
        return;
    page_buffer out_memory;
    if (row_count > 0) {
        out_memory = allocate_blocks(packed_out, out_area, threaded);
        if (out_memory.bytes == nullptr)
            return;
    }
    unsigned char* const in = in_memory.bytes + page;
    unsigned char* const out_buffer = out_memory.bytes;
    pending_rows out{out_buffer, threaded ? out_buffer + out_area : out_buffer, row_count, row_count};
    block_writer writer(packed_out, threaded);
    pixel_mask mask;
    const row_loops loops = loops_for(row_count);

    std::int64_t offset = 0;  // of the next byte to read
    std::size_t carry = 0;
    while (unread > 0) {
        const std::size_t lead = static_cast<std::size_t>(offset % std::int64_t{page});
        const std::size_t want = at_most(unread, read_area - lead);
        int error = 0;
        const std::size_t got = read_quietly(bitmap_in, in + lead, want, error);
        const unsigned char* row = in + lead - carry;
        std::size_t bytes = carry + got;
        if (offset == 0) {
            facts.head_size = at_most(static_cast<std::int64_t>(got), sizeof facts.head);
            std::memcpy(facts.head, in, facts.head_size);
            row += facts.head_size;
            bytes -= facts.head_size;
            facts.width = counted_width(facts.head, facts.head_size);
            mask = mask_for(facts.width);
        }
        offset += static_cast<std::int64_t>(got);
        unread -= static_cast<std::int64_t>(got);

        std::size_t rows = bytes / row_bytes;
        carry = bytes % row_bytes;
        loops.count(row, rows, mask, facts);
        while (rows > 0) {
            const std::int64_t block_start = (out.from - 1) / std::int64_t{out_block} * std::int64_t{out_block};
            const std::size_t n = std::min<std::size_t>(rows, static_cast<std::size_t>(out.from - block_start));
            loops.fold(row, n, out.bytes + (out.to - out.from));
            row += n * row_bytes;
            out.from -= static_cast<std::int64_t>(n);
            rows -= n;
            if (out.from == block_start)
                write_pending(writer, out);
        }
        if (got < want) {
            // The writes handed over before this read come first, in messages too.
            finish_writes(writer);
            fail_short_read(bitmap_in, error);
            break;
        }
        std::memmove(in - carry, row, carry);
    }
    // After a read failure, the rows folded so far still go to their places.
    write_pending(writer, out);
}

} // namespace bmplist
