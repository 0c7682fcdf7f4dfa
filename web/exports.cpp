// The page's calls into the core, compiled to WebAssembly. The page copies its
// input into memory from bmplist_alloc, and reads each result as a list of
// (address, length) pairs of 32-bit words, which it gives back to bmplist_release.
#include "bmplist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

using namespace bmplist;

// A result of parts copied out of strings and vectors: word 0 the number of
// parts, then an address and a length for each.
std::uint32_t* result(std::initializer_list<std::string> parts)
{
    auto* r = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * (1 + 2 * parts.size())));
    r[0] = static_cast<std::uint32_t>(parts.size());
    std::size_t i = 1;
    for (const std::string& p : parts) {
        void* copy = std::malloc(p.size() + 1);
        std::memcpy(copy, p.data(), p.size());
        r[i++] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(copy));
        r[i++] = static_cast<std::uint32_t>(p.size());
    }
    return r;
}

std::string bytes_of(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

} // namespace

EXPORT(bmplist_alloc) void* bmplist_alloc(std::size_t n) { return std::malloc(n == 0 ? 1 : n); }

EXPORT(bmplist_free) void bmplist_free(void* p) { std::free(p); }

EXPORT(bmplist_release) void bmplist_release(std::uint32_t* r)
{
    for (std::uint32_t i = 0; i < r[0]; ++i)
        std::free(reinterpret_cast<void*>(static_cast<std::uintptr_t>(r[1 + 2 * i])));
    std::free(r);
}

// Converts the n bytes at p as the command converts display.bmp. Parts:
// display.out, display.txt, the lines the command prints on standard error,
// the preview, and for each row top first the pixel_reach of its 32 pixels.
EXPORT(bmplist_convert) std::uint32_t* bmplist_convert(const unsigned char* p, std::size_t n)
{
    const auto size = static_cast<std::int64_t>(n);
    const std::size_t rows = static_cast<std::size_t>(whole_rows(size));
    const std::size_t head = static_cast<std::size_t>(std::min<std::int64_t>(size, pixel_data_offset));
    const unsigned char* first = p + pixel_data_offset;

    std::string out(rows, '\0');
    fold_rows(first, rows, reinterpret_cast<unsigned char*>(out.data()));
    picture_counts counts;
    counts.width = counted_width(p, head);
    count_pixels(first, rows, counts);

    std::string txt(listing_max(rows), '\0');
    txt.resize(list_block(reinterpret_cast<const unsigned char*>(out.data()), rows, true, true, txt.data()));

    std::string messages;
    for (const warning& w : describe_bitmap(p, head, size, counts, true))
        messages += "bmplist: display.bmp: warning: " + w.text + "\nbmplist: display.bmp: hint: " + w.hint + "\n";

    std::string preview(preview_line_max * rows, '\0');
    std::string reach(32 * rows, '\0');
    std::size_t used = 0;
    for (std::size_t k = 0; k < rows; ++k) {
        const unsigned char* row = first + row_bytes * (rows - 1 - k);
        used += preview_line(row, preview.data() + used);
        reach_of_pixels(row, reinterpret_cast<unsigned char*>(reach.data()) + 32 * k);
    }
    preview.resize(used);
    return result({out, txt, messages, preview, reach});
}

// The display.bmp of the rows in the n bytes at rows, top row first, 4 bytes
// each: the 62-byte header, then the rows bottom row first.
EXPORT(bmplist_bitmap) std::uint32_t* bmplist_bitmap(const unsigned char* rows, std::size_t size)
{
    const std::size_t n = size / row_bytes;
    const auto h = bmp_header(static_cast<std::int64_t>(n));
    std::string bmp = bytes_of(h.data(), h.size());
    for (std::size_t k = n; k-- > 0;)
        bmp += bytes_of(rows + row_bytes * k, row_bytes);
    return result({bmp});
}

// Writes into rows (4 n bytes) the rows, in the layout that shows as drawn, of the n bytes at bytes.
EXPORT(bmplist_lay_out) void bmplist_lay_out(const unsigned char* bytes, std::size_t n, unsigned char* rows)
{
    for (std::size_t i = 0; i < n; ++i)
        lay_out(bytes[i], rows + row_bytes * i);
}

// Reads the listing of n characters at text. Parts: its bytes, and the message about a bad entry (empty where none).
EXPORT(bmplist_parse) std::uint32_t* bmplist_parse(const char* text, std::size_t n)
{
    std::vector<unsigned char> bytes;
    const auto error = parse_listing(std::string(text, n), bytes);
    return result({bytes_of(bytes.data(), bytes.size()), error.value_or("")});
}
