// Stage 2: list every byte of the packed-row file as "$<hex>," on one line.
#include "bmplist.h"

#include <algorithm>
#include <array>
#include <memory>

namespace bmplist {
namespace {

constexpr std::size_t page = 4096;
// Bytes of display.out per read; their entries take at most four times as many.
constexpr std::size_t read_block = std::size_t{1} << 16;
constexpr std::size_t entry_max = 4;

struct entry {
    std::array<char, entry_max> text;  // "$", up to two digits, ","; padded
    unsigned char size;
};

constexpr std::array<entry, 256> make_entries()
{
    constexpr char digits[] = "0123456789abcdef";
    std::array<entry, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        entry& e = table[v];
        e.text = {'$', ',', ',', ','};
        if (v < 16) {
            e.text[1] = digits[v];
            e.size = 3;
        } else {
            e.text[1] = digits[v >> 4];
            e.text[2] = digits[v & 15];
            e.size = 4;
        }
    }
    return table;
}

constexpr std::array<entry, 256> entries = make_entries();

} // namespace

void write_listing(run_stream& packed_in, run_stream& listing_out)
{
    std::unique_ptr<unsigned char[]> in_memory(new unsigned char[page + read_block]);
    std::unique_ptr<char[]> out_memory(new char[2 * page + entry_max * read_block]);
    unsigned char* const in = align_up(in_memory.get(), page);
    char* const out = reinterpret_cast<char*>(align_up(reinterpret_cast<unsigned char*>(out_memory.get()), page));

    // Only whole pages go out while entries keep coming, so that every write
    // starts at a page-aligned file offset from a page-aligned buffer, and the
    // last "," is still in the buffer when the data ends.
    // No more than the file held at its open: a device such as /dev/full in its
    // place would never end.
    std::int64_t unread = packed_in.size;
    std::size_t pending = 0;
    for (;;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(unread, std::int64_t{read_block}));
        const std::size_t got = read_bytes(packed_in, in, want);
        unread -= static_cast<std::int64_t>(got);
        for (std::size_t i = 0; i < got; ++i) {
            const entry& e = entries[in[i]];
            std::memcpy(out + pending, e.text.data(), entry_max);
            pending += e.size;
        }
        if (got < want || unread == 0)
            break;
        const std::size_t whole = (pending - 1) / page * page;
        write_bytes(listing_out, out, whole);
        std::memmove(out, out + whole, pending - whole);
        pending -= whole;
    }
    if (pending > 0) {
        out[pending - 1] = '\r';
        out[pending++] = '\n';
        write_bytes(listing_out, out, pending);
    }
}

} // namespace bmplist
