// The floor for bmplist's I/O: the run's reads and writes without its work, in
// one thread. It reads display.bmp, writes as many bytes as display.out holds,
// reads them back and writes LISTING_SIZE bytes to display.txt, through the
// program's own file calls and block sizes.
// usage: bmplist_io_floor LISTING_SIZE
#include "files.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace bmplist;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::int64_t listing_size = std::strtoll(argv[1], nullptr, 10);
    constexpr std::int64_t rows_a_block = std::int64_t{1} << 16;
    std::vector<unsigned char> in(4 * rows_a_block + 62), out(4 * rows_a_block + 3, '$');
    open_file a, b;

    open_input(a, "display.bmp");
    open_output(b, "display.out", {&a});
    const std::int64_t rows = (a.size - 62) / 4;
    for (std::int64_t done = 0; done < rows;) {
        const std::int64_t n = std::min(rows - done, rows_a_block);
        read_at(a, done == 0 ? 0 : 62 + 4 * done, in.data(), static_cast<std::size_t>((done == 0 ? 62 : 0) + 4 * n));
        write_at(b, rows - done - n, out.data(), static_cast<std::size_t>(n));
        done += n;
    }
    close_file(a);
    close_file(b);

    open_input(a, "display.out");
    open_output(b, "display.txt", {&a});
    for (std::int64_t done = 0, at = 0; at < listing_size; done += rows_a_block) {
        const std::int64_t n = std::min(listing_size - at, 4 * rows_a_block);
        read_at(a, done, in.data(), static_cast<std::size_t>(std::min(std::max<std::int64_t>(a.size - done, 0), rows_a_block)));
        write_at(b, at, out.data(), static_cast<std::size_t>(n));
        at += n;
    }
    close_file(a);
    close_file(b);
    return 0;
}
