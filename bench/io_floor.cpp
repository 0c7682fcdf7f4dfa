// The floor for bmplist's I/O: the run's reads and writes without its work.
// It reads display.bmp, writes as many bytes as display.out holds, reads them
// back and writes LISTING_SIZE bytes to display.txt, through the program's own
// streams, block sizes, page-aligned buffers and writer thread.
// usage: bmplist_io_floor LISTING_SIZE
#include "stream.h"
#include "writer.h"

#include <cstdlib>
#include <cstring>

using namespace bmplist;

namespace {

// The stages' block sizes: bitmap reads and display.out writes, display.out
// reads and display.txt writes.
constexpr std::size_t bitmap_block = std::size_t{1} << 18;
constexpr std::size_t packed_block = std::size_t{1} << 18;
constexpr std::size_t packed_read_block = std::size_t{1} << 16;
constexpr std::size_t listing_block = std::size_t{1} << 19;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::int64_t listing_size = std::strtoll(argv[1], nullptr, 10);
    run_stream a, b;
    page_buffer in = allocate_pages(a, bitmap_block);
    page_buffer out = allocate_pages(b, 2 * (listing_block + page));
    if (in.bytes == nullptr || out.bytes == nullptr)
        return 1;
    std::memset(out.bytes, '$', 2 * (listing_block + page));

    open_for_reading(a, "display.bmp");
    open_for_writing(b, "display.out", {});
    const std::int64_t rows = (a.size - 62) / 4;
    {
        block_writer w(b, rows > std::int64_t{packed_block});
        std::int64_t at = rows;
        for (int k = 0; at > 0; k ^= 1) {
            const std::int64_t n = at < std::int64_t{packed_block} ? at : std::int64_t{packed_block};
            for (std::int64_t got = 0; got < 4 * n;) {
                int error = 0;
                if (read_quietly(a, in.bytes, bitmap_block, error) == 0)
                    break;
                got += std::int64_t{bitmap_block};
            }
            at -= n;
            write_block(w, out.bytes + k * packed_block, static_cast<std::size_t>(n), at);
        }
    }
    close_stream(a);
    close_stream(b);

    open_for_reading(a, "display.out");
    open_for_writing(b, "display.txt", {});
    {
        block_writer w(b, listing_size >= std::int64_t{2 * listing_block});
        std::int64_t left = listing_size;
        for (int k = 0; left > 0; k ^= 1) {
            for (std::size_t got = 0; got < listing_block / 4;) {
                int error = 0;
                if (read_quietly(a, in.bytes, packed_read_block, error) == 0)
                    break;
                got += packed_read_block;
            }
            const std::int64_t n = left < std::int64_t{listing_block} ? left : std::int64_t{listing_block};
            write_block(w, out.bytes + k * (listing_block + page), static_cast<std::size_t>(n));
            left -= n;
        }
    }
    close_stream(a);
    close_stream(b);
    return 0;
}
