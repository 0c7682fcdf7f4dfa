// The floor for bmplist's I/O: the run's reads and writes without its work, in
// one pass and one thread. It reads display.bmp's blocks of rows from its end,
// as bmplist does, and for each writes as many bytes to display.out and
// LISTING_SIZE's share of bytes to display.txt, in the program's block sizes.
// usage: bmplist_io_floor LISTING_SIZE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::int64_t listing_size = std::strtoll(argv[1], nullptr, 10);
    constexpr std::int64_t block = std::int64_t{1} << 16;
    const int bmp = open("display.bmp", O_RDONLY);
    const int out = open("display.out", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int txt = open("display.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    struct stat st{};
    if (bmp < 0 || out < 0 || txt < 0 || fstat(bmp, &st) != 0)
        return 1;
    const std::int64_t rows = st.st_size < 62 ? 0 : (st.st_size - 62) / 4;
    std::vector<unsigned char> in(62 + 4 * block), text(4 * block + 2, '$');
    bool ok = pread(bmp, in.data(), 62, 0) >= 0;
    for (std::int64_t done = 0, listed = 0; done < rows;) {
        const std::int64_t n = std::min(block, rows - done);
        ok &= pread(bmp, in.data(), static_cast<std::size_t>(4 * n), 62 + 4 * (rows - done - n)) == 4 * n;
        done += n;
        const std::int64_t t = listing_size * done / rows - listed;
        ok &= write(out, in.data(), static_cast<std::size_t>(n)) == n;
        ok &= write(txt, text.data(), static_cast<std::size_t>(t)) == t;
        listed += t;
    }
    return close(bmp) == 0 && close(out) == 0 && close(txt) == 0 && ok ? 0 : 1;
}
