// bmplist: opening, moving through and closing the run's streams, and the
// buffers the stages move blocks through.
#pragma once

#include "bmplist.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace bmplist {

enum class open_mode { read_at_end, read, write };

// Opens s on name as mode says ("rb" or "wb", unbuffered), or fails s with a message.
void open_stream(run_stream& s, const char* name, open_mode mode);

// Flushes and closes s; returns whether s held its file from open to close without a failure.
bool close_stream(run_stream& s);

// Prints "bmplist: <file>: <what>: <reason>" for the first failure on s and marks s failed.
void fail(run_stream& s, const char* what, const char* reason);

// As above, with the reason taken from an errno value (EIO where the library left none).
void fail(run_stream& s, const char* what, int error);

// Moves s to the absolute byte position pos; returns 0, or the errno value of a
// refusal, which the caller reports.
int move_to(run_stream& s, std::int64_t pos);

// Moves s to the absolute byte position pos; returns whether s is still usable.
bool seek_to(run_stream& s, std::int64_t pos);

// Returns the position of s, which after an open at the end is the file's size, or -1.
std::int64_t position(run_stream& s);

// Reads up to n bytes into p and returns how many came; on a read error sets error
// to its errno value and reports nothing, so that the caller may first report what
// happened before it.
std::size_t read_some(run_stream& s, void* p, std::size_t n, int& error);

// Fails s with the read error error, or, for 0, with a file that became shorter
// than its size at the open while it was read.
void fail_short_read(run_stream& s, int error);

// Reads up to n bytes into p and returns how many came, failing s on a read error.
std::size_t read_bytes(run_stream& s, void* p, std::size_t n);

// Writes n bytes from p at the current position, unless s has failed; returns 0, or
// the errno value of a short write, which the caller reports.
int write_some(run_stream& s, const void* p, std::size_t n);

// The unit the kernel copies file data in: buffers sit at addresses congruent to
// their file offsets modulo this, which makes reads several times faster.
inline constexpr std::size_t page = 4096;

// A buffer of whole pages, page-aligned, or none when memory ran out.
struct page_buffer {
    std::unique_ptr<unsigned char[]> memory;
    unsigned char* bytes = nullptr;
};

// Returns a page-aligned buffer of at least size bytes for the stage that moves s's
// bytes; its bytes are null, and s failed, if none could be had.
page_buffer allocate_pages(run_stream& s, std::size_t size);

// Returns a buffer for two blocks of size bytes each when two is set and memory
// allows, else for one, clearing two: one buffer does without the second thread.
page_buffer allocate_blocks(run_stream& s, std::size_t size, bool& two);

// Returns n, or limit where n is larger.
inline std::size_t at_most(std::int64_t n, std::size_t limit)
{
    return n < static_cast<std::int64_t>(limit) ? static_cast<std::size_t>(n) : limit;
}

} // namespace bmplist
