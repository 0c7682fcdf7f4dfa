// Stage 2: list every byte of the packed-row file as "$<hex>," on one line.
#include "bmplist.h"
#include "stream.h"
#include "writer.h"

#include <array>
#include <bit>
#include <cstring>

namespace bmplist {
namespace {

// Bytes of display.out per read; their entries take at most four times as many.
constexpr std::size_t read_block = std::size_t{1} << 16;
// Text that fills a buffer enough to hand it to the writer: fewer, larger
// writes cost the system less.
constexpr std::size_t write_least = std::size_t{1} << 19;
constexpr std::size_t entry_max = 4;

// The text of an entry, "$", one or two digits and ",", padded to
// four bytes with a zero and held in memory order, so that one store writes it.
struct entry {
    std::uint32_t text;
    std::uint32_t size;
};

// The entry tables and the two-entry stores put the first character in the
// lowest byte: every target bmplist is built for stores words that way round.
static_assert(std::endian::native == std::endian::little, "bmplist's listing assumes a little-endian target");

constexpr std::uint32_t in_memory_order(const char (&c)[entry_max])
{
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < entry_max; ++i)
        word |= std::uint32_t{static_cast<unsigned char>(c[i])} << (8 * i);
    return word;
}

constexpr std::array<entry, 256> make_entries()
{
    constexpr char digits[] = "0123456789abcdef";
    std::array<entry, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        if (v < 16)
            table[v] = {in_memory_order({'$', digits[v], ',', '\0'}), 3};
        else
            table[v] = {in_memory_order({'$', digits[v >> 4], digits[v & 15], ','}), 4};
    }
    return table;
}

constexpr std::array<entry, 256> entries = make_entries();

} // namespace

void write_listing(run_stream& packed_in, run_stream& listing_out)
{
    // No more is read than the file held at its open: a device such as
    // /dev/full in its place would never end.
    std::int64_t unread = packed_in.size;
    if (packed_in.file == nullptr || packed_in.failed || unread == 0)
        return;

    // Buffers sized to the work. Each text buffer holds what is left of a page
    // after a write, then text up to write_least, then one more read's entries
    // and an 8-byte store; a small listing needs only its own length.
    const std::size_t read_area = at_most(unread, read_block);
    constexpr std::size_t most = 2 * page + write_least + entry_max * read_block;
    const std::size_t out_size = at_most(std::int64_t{entry_max} * unread + 16, most);
    // A second thread pays only when it can write one block while the next fills.
    bool threaded = std::int64_t{entry_max} * unread >= std::int64_t{2 * write_least};
    const page_buffer in_memory = allocate_pages(packed_in, read_area);
    if (in_memory.bytes == nullptr)
        return;
    const page_buffer out_memory = allocate_blocks(listing_out, out_size, threaded);
    if (out_memory.bytes == nullptr)
        return;
    const unsigned char* const in = in_memory.bytes;
    char* const out_buffer = reinterpret_cast<char*>(out_memory.bytes);
    char* const buffers[2] = {out_buffer, threaded ? out_buffer + out_size : out_buffer};
    block_writer writer(listing_out, threaded);
    int k = 0;

    // Only whole pages go out while entries keep coming, so that every write
    // starts at a page-aligned file offset from a page-aligned buffer, and the
    // last "," is still in the buffer when the data ends.
    char* out = buffers[k];
    std::size_t pending = 0;
    for (;;) {
        const std::size_t want = at_most(unread, read_area);
        int error = 0;
        const std::size_t got = read_quietly(packed_in, in_memory.bytes, want, error);
        unread -= static_cast<std::int64_t>(got);
        std::size_t i = 0;
        // Two entries a store, the second one's text just behind the first's.
        for (; i + 2 <= got; i += 2) {
            const entry& a = entries[in[i]];
            const entry& b = entries[in[i + 1]];
            const std::uint64_t both = a.text | std::uint64_t{b.text} << (8 * a.size);
            std::memcpy(out + pending, &both, sizeof both);
            pending += a.size + b.size;
        }
        for (; i < got; ++i) {
            const entry& e = entries[in[i]];
            std::memcpy(out + pending, &e.text, entry_max);
            pending += e.size;
        }
        if (got < want) {
            // The writes handed over before this read come first, in messages too.
            finish_writes(writer);
            fail_short_read(packed_in, error);
            break;
        }
        if (unread == 0)
            break;
        if (pending < write_least)
            continue;
        const std::size_t whole = (pending - 1) / page * page;
        write_block(writer, out, whole);
        // The writer reads no byte past whole, and is done with the other buffer.
        std::memmove(buffers[k ^ 1], out + whole, pending - whole);
        k ^= 1;
        out = buffers[k];
        pending -= whole;
    }
    // A read that failed ends the data: the line end goes behind what was listed.
    if (pending > 0) {
        out[pending - 1] = '\r';
        out[pending++] = '\n';
        write_block(writer, out, pending);
    }
    finish_writes(writer);
}

} // namespace bmplist
