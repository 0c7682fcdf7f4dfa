// Stage 1: fold every four-byte pixel row of the bitmap into one byte and store
// the bytes in reverse reading order.
#include "bmplist.h"
#include "stream.h"
#include "writer.h"

#include <algorithm>
#include <cstring>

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

void convert_rows(run_stream& bitmap_in, run_stream& packed_out)
{
    const std::int64_t size = position(bitmap_in);
    const std::int64_t row_count = (size - pixel_data_offset) / row_bytes;
    if (row_count <= 0 || !seek_to(bitmap_in, pixel_data_offset))
        return;

    // Buffers sized to the work: a small bitmap touches a few pages. The page
    // before the read area takes the up to three bytes of a row that a read
    // split, so that they precede the rest of that row.
    std::int64_t unread = row_count * row_bytes;
    const std::size_t read_area =
        at_most((pixel_data_offset % std::int64_t{page} + unread + std::int64_t{page} - 1) / std::int64_t{page} *
                    std::int64_t{page},
                read_block);
    const std::size_t out_area = at_most(row_count, out_block);
    // A second thread pays only when it can write one block while the next fills.
    bool threaded = (row_count - 1) / std::int64_t{out_block} >= 1;
    const page_buffer in_memory = allocate_pages(bitmap_in, page + read_area);
    if (in_memory.bytes == nullptr)
        return;
    const page_buffer out_memory = allocate_blocks(packed_out, out_area, threaded);
    if (out_memory.bytes == nullptr)
        return;
    unsigned char* const in = in_memory.bytes + page;
    unsigned char* const out_buffer = out_memory.bytes;
    pending_rows out{out_buffer, threaded ? out_buffer + out_area : out_buffer, row_count, row_count};
    block_writer writer(packed_out, threaded);

    std::int64_t offset = pixel_data_offset;  // of the next byte to read
    std::size_t carry = 0;
    while (unread > 0) {
        const std::size_t lead = static_cast<std::size_t>(offset % std::int64_t{page});
        const std::size_t want = at_most(unread, read_area - lead);
        int error = 0;
        const std::size_t got = read_some(bitmap_in, in + lead, want, error);
        offset += static_cast<std::int64_t>(got);
        unread -= static_cast<std::int64_t>(got);

        const unsigned char* row = in + lead - carry;
        std::size_t rows = (carry + got) / row_bytes;
        carry = (carry + got) % row_bytes;
        while (rows > 0) {
            const std::int64_t block_start = (out.from - 1) / std::int64_t{out_block} * std::int64_t{out_block};
            const std::size_t n = std::min<std::size_t>(rows, static_cast<std::size_t>(out.from - block_start));
            unsigned char* next = out.bytes + (out.to - out.from);
            for (std::size_t i = 0; i < n; ++i, row += row_bytes)
                next[i] = fold_row(row[0], row[1], row[2], row[3]);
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
