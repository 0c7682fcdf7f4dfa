// bmplist: the three files, the two stages and the stream helpers they share.
#pragma once

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace bmplist {

inline constexpr const char* bitmap_file_name = "display.bmp";
inline constexpr const char* packed_file_name = "display.out";
inline constexpr const char* listing_file_name = "display.txt";

// Bytes of header and colour table before the first pixel row; never read.
inline constexpr std::int64_t pixel_data_offset = 62;
// Bytes of one pixel row: 32 pixels at one bit each.
inline constexpr std::int64_t row_bytes = 4;

// One of the run's streams: the file it holds (null when none), that file's
// size when it was opened (0 for anything but a regular file), and whether a
// failure on it has been reported since; a failed stream moves no further byte.
struct run_stream {
    std::FILE* file = nullptr;
    const char* name = "";
    std::int64_t size = 0;
    bool failed = false;
};

// Prints "bmplist: <file>: <what>: <reason>" for the first failure on s and marks s failed.
inline void fail(run_stream& s, const char* what, const char* reason)
{
    if (!s.failed)
        std::fprintf(stderr, "bmplist: %s: %s: %s\n", s.name, what, reason);
    s.failed = true;
}

// As above, with the reason taken from an errno value (EIO where the library left none).
inline void fail(run_stream& s, const char* what, int error)
{
    fail(s, what, std::strerror(error != 0 ? error : EIO));
}

// Moves s to the absolute byte position pos; returns whether s is still usable.
inline bool seek_to(run_stream& s, std::int64_t pos)
{
    if (s.file == nullptr || s.failed)
        return false;
#ifdef _WIN32
    int rc = _fseeki64(s.file, pos, SEEK_SET);
#else
    int rc = fseeko(s.file, pos, SEEK_SET);
#endif
    if (rc != 0)
        fail(s, "cannot seek", errno);
    return rc == 0;
}

// Returns the position of s, which after an open at the end is the file's size, or -1.
inline std::int64_t position(run_stream& s)
{
    if (s.file == nullptr || s.failed)
        return -1;
#ifdef _WIN32
    std::int64_t pos = _ftelli64(s.file);
#else
    std::int64_t pos = ftello(s.file);
#endif
    if (pos < 0)
        fail(s, "cannot seek", errno);
    return pos;
}

// Reads up to n bytes into p and returns how many came; fewer means end of data or a reported error.
inline std::size_t read_bytes(run_stream& s, void* p, std::size_t n)
{
    if (s.file == nullptr || s.failed)
        return 0;
    errno = 0;
    std::size_t got = std::fread(p, 1, n, s.file);
    if (got < n && std::ferror(s.file))
        fail(s, "read error", errno);
    return got;
}

// Writes n bytes from p at the current position, unless s has failed; a short write fails s.
inline void write_bytes(run_stream& s, const void* p, std::size_t n)
{
    if (s.file == nullptr || s.failed || n == 0)
        return;
    errno = 0;
    if (std::fwrite(p, 1, n, s.file) != n)
        fail(s, "write error", errno);
}

// The unit the kernel copies file data in: buffers sit at addresses congruent
// to their file offsets modulo this, which copies several times faster.
inline constexpr std::size_t page = 4096;

// Returns p rounded up to the next multiple of align, a power of two.
inline unsigned char* align_up(unsigned char* p, std::size_t align)
{
    auto at = reinterpret_cast<std::uintptr_t>(p);
    return p + ((align - at % align) % align);
}

// Writes blocks to a stream from a second thread, so that the system's copying
// of one block into the file overlaps the filling of the next; where no thread
// can be had, the writes happen in the caller's thread. One block is written
// while at most one more waits.
struct block_writer {
    struct job {
        const void* data;
        std::size_t size;
        std::int64_t at;  // the position to write at, or -1 for where the last write ended
    };
    explicit block_writer(run_stream& s);
    ~block_writer();  // calls finish_writes
    block_writer(const block_writer&) = delete;
    block_writer& operator=(const block_writer&) = delete;

    run_stream& out;
    std::mutex lock;
    std::condition_variable changed;
    job jobs[2] = {};
    unsigned handed = 0;  // jobs handed over so far
    int queued = 0;       // of those, the ones not yet written
    bool ending = false;
    std::thread thread;
};

// Hands a block to w and returns once the block handed over before it has been
// written, so that the caller may fill that one's buffer again.
void write_block(block_writer& w, const void* data, std::size_t size, std::int64_t at = -1);

// Returns once every block handed to w has been written, and ends its thread.
void finish_writes(block_writer& w);

// Folds the four bytes of one pixel row, in file order, into its row byte.
std::uint8_t fold_row(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// Writes the row byte of every whole row of bitmap_in (open at its end) to the empty
// packed_out, the row read last at position 0.
void convert_rows(run_stream& bitmap_in, run_stream& packed_out);

// Writes one "$<hex>," entry per byte of packed_in to listing_out, with CR LF in place
// of the last ",", and nothing at all for an empty packed_in.
void write_listing(run_stream& packed_in, run_stream& listing_out);

} // namespace bmplist
