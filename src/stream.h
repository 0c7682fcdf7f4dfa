// bmplist: opening, moving through and closing the run's streams, and the
// buffers the stages move blocks through. Calls named *_quietly report nothing
// and return an errno value (0 for none), so that the caller reports it in
// step order; the others report a failure on the stream themselves.
#pragma once

#include "bmplist.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace bmplist {

// A file that an open for writing must not empty: one of the run's inputs.
struct kept_file {
    const char* name;
    file_identity identity;
};

// Opens s on name for reading, at its start ("rb", unbuffered), or fails s with a message.
void open_for_reading(run_stream& s, const char* name);

// Opens s on name for writing ("wb", unbuffered) and empties it, unless it is one of
// the keep files (a link to it), which then stays untouched and fails s with a message.
void open_for_writing(run_stream& s, const char* name, std::initializer_list<kept_file> keep);

// Returns what to keep of an input the run reads through s from the file name: its
// identity from the open stream, or, where it could not be opened, from its name.
kept_file input_file(const run_stream& s, const char* name);

// Returns a stream on standard output, binary on every platform.
run_stream standard_output();

// Flushes and closes s; returns whether s held its file from open to close without a failure.
bool close_stream(run_stream& s);

// Prints "bmplist: <file>: <what>: <reason>" for the first failure on s and marks s failed.
void fail(run_stream& s, const char* what, const char* reason);

// As above, with the reason taken from an errno value (EIO where the library left none).
void fail(run_stream& s, const char* what, int error);

// Moves s to the absolute byte position pos.
int seek_quietly(run_stream& s, std::int64_t pos);

// Moves s to the absolute byte position pos; returns whether s is still usable.
bool seek_or_fail(run_stream& s, std::int64_t pos);

// Reads up to n bytes into p and returns how many came; error gets the errno value.
std::size_t read_quietly(run_stream& s, void* p, std::size_t n, int& error);

// Fails s with the read error error, or, for 0, with a file that became shorter
// than its size at the open while it was read.
void fail_short_read(run_stream& s, int error);

// Reads exactly n bytes into p, or fails s as fail_short_read says; returns whether all came.
bool read_or_fail(run_stream& s, void* p, std::size_t n);

// Writes n bytes from p at the current position, unless s has failed.
int write_quietly(run_stream& s, const void* p, std::size_t n);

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
