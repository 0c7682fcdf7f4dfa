// The run's streams: C stdio files, unbuffered, moved through in large blocks.
#include "stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace bmplist {
namespace {

// The kind and size of an open file, through the 64-bit call on every platform.
#ifdef _WIN32
using file_status = struct _stat64;
int status_of(std::FILE* f, file_status& st) { return _fstat64(_fileno(f), &st); }
int seek_file(std::FILE* f, std::int64_t pos, int whence) { return _fseeki64(f, pos, whence); }
std::int64_t tell_file(std::FILE* f) { return _ftelli64(f); }
#else
using file_status = struct stat;
int status_of(std::FILE* f, file_status& st) { return fstat(fileno(f), &st); }
int seek_file(std::FILE* f, std::int64_t pos, int whence) { return fseeko(f, pos, whence); }
std::int64_t tell_file(std::FILE* f) { return ftello(f); }
#endif

int error_or_eio(int error) { return error != 0 ? error : EIO; }

} // namespace

void fail(run_stream& s, const char* what, const char* reason)
{
    if (!s.failed)
        std::fprintf(stderr, "bmplist: %s: %s: %s\n", s.name, what, reason);
    s.failed = true;
}

void fail(run_stream& s, const char* what, int error)
{
    fail(s, what, std::strerror(error_or_eio(error)));
}

void open_stream(run_stream& s, const char* name, open_mode mode)
{
    s.name = name;
    s.failed = false;
    s.size = 0;
    const bool reading = mode != open_mode::write;
    const char* what = reading ? "cannot open for reading" : "cannot open for writing";
    errno = 0;
    // Binary both ways, so that every byte is the program's own on every platform.
    s.file = std::fopen(name, reading ? "rb" : "wb");
    if (s.file == nullptr) {
        fail(s, what, errno);
        return;
    }
    // The stages move large aligned blocks themselves; a stdio buffer would
    // only copy them once more and misalign them.
    int error = 0;
    file_status st{};
    if (std::setvbuf(s.file, nullptr, _IONBF, 0) != 0)
        error = error_or_eio(errno);
    else if (status_of(s.file, st) != 0)
        error = error_or_eio(errno);
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;  // Linux lets a directory be opened for reading
    s.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    if (error == 0 && mode == open_mode::read_at_end && seek_file(s.file, 0, SEEK_END) != 0)
        error = error_or_eio(errno);
    if (error != 0) {
        std::fclose(s.file);
        s.file = nullptr;
        fail(s, what, error);
    }
}

bool close_stream(run_stream& s)
{
    if (s.file == nullptr)
        return false;
    // A write failure can first show at the flush, and the close may not repeat it.
    errno = 0;
    if (std::fflush(s.file) != 0 || std::ferror(s.file))
        fail(s, "write error", errno);
    errno = 0;
    if (std::fclose(s.file) != 0)
        fail(s, "cannot close", errno);
    s.file = nullptr;
    return !s.failed;
}

int move_to(run_stream& s, std::int64_t pos)
{
    errno = 0;
    return seek_file(s.file, pos, SEEK_SET) == 0 ? 0 : error_or_eio(errno);
}

bool seek_to(run_stream& s, std::int64_t pos)
{
    if (s.file == nullptr || s.failed)
        return false;
    if (const int error = move_to(s, pos); error != 0)
        fail(s, "cannot seek", error);
    return !s.failed;
}

std::int64_t position(run_stream& s)
{
    if (s.file == nullptr || s.failed)
        return -1;
    errno = 0;
    const std::int64_t pos = tell_file(s.file);
    if (pos < 0)
        fail(s, "cannot seek", errno);
    return pos;
}

std::size_t read_some(run_stream& s, void* p, std::size_t n, int& error)
{
    error = 0;
    if (s.file == nullptr || s.failed)
        return 0;
    errno = 0;
    const std::size_t got = std::fread(p, 1, n, s.file);
    if (got < n && std::ferror(s.file))
        error = error_or_eio(errno);
    return got;
}

void fail_short_read(run_stream& s, int error)
{
    if (error != 0)
        fail(s, "read error", error);
    else
        fail(s, "read error", "file became shorter while being read");
}

std::size_t read_bytes(run_stream& s, void* p, std::size_t n)
{
    int error = 0;
    const std::size_t got = read_some(s, p, n, error);
    if (error != 0)
        fail(s, "read error", error);
    return got;
}

int write_some(run_stream& s, const void* p, std::size_t n)
{
    if (s.file == nullptr || s.failed || n == 0)
        return 0;
    errno = 0;
    return std::fwrite(p, 1, n, s.file) == n ? 0 : error_or_eio(errno);
}

namespace {

page_buffer try_allocate(std::size_t size)
{
    page_buffer b;
    b.memory.reset(new (std::nothrow) unsigned char[size + page]);
    if (b.memory) {
        const auto at = reinterpret_cast<std::uintptr_t>(b.memory.get());
        b.bytes = b.memory.get() + (page - at % page) % page;
    }
    return b;
}

} // namespace

page_buffer allocate_pages(run_stream& s, std::size_t size)
{
    page_buffer b = try_allocate(size);
    if (b.bytes == nullptr)
        fail(s, "cannot allocate a buffer", ENOMEM);
    return b;
}

page_buffer allocate_blocks(run_stream& s, std::size_t size, bool& two)
{
    if (two) {
        if (page_buffer b = try_allocate(2 * size); b.bytes != nullptr)
            return b;
        two = false;
    }
    return allocate_pages(s, size);
}

} // namespace bmplist
