// The run's streams: C stdio files, unbuffered, moved through in large blocks.
#include "stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace bmplist {
namespace {

// The kind, size and identity of an open file, through the 64-bit calls on every platform.
#ifdef _WIN32
using file_status = struct _stat64;
int status_of(int fd, file_status& st) { return _fstat64(fd, &st); }
int seek_file(std::FILE* f, std::int64_t pos) { return _fseeki64(f, pos, SEEK_SET); }
file_identity identity_of_handle(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) == 0)
        return {};
    return {info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow, true};
}
file_identity identity_of(int fd, const file_status&)
{
    return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}
file_identity identity_by_name(const char* name)
{
    // No access asked for: only the file's identity is read, whatever its modes.
    const HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    const file_identity id = identity_of_handle(h);
    CloseHandle(h);
    return id;
}
int open_unemptied(const char* name) { return _open(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE); }
int empty_file(int fd) { return _chsize(fd, 0); }
std::FILE* stream_on(int fd) { return _fdopen(fd, "wb"); }
int close_fd(int fd) { return _close(fd); }
int descriptor(std::FILE* f) { return _fileno(f); }
#else
using file_status = struct stat;
int status_of(int fd, file_status& st) { return fstat(fd, &st); }
int seek_file(std::FILE* f, std::int64_t pos) { return fseeko(f, pos, SEEK_SET); }
file_identity identity_of(int, const file_status& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}
file_identity identity_by_name(const char* name)
{
    file_status st{};
    return stat(name, &st) == 0 ? identity_of(-1, st) : file_identity{};
}
int open_unemptied(const char* name) { return open(name, O_WRONLY | O_CREAT, 0666); }
int empty_file(int fd) { return ftruncate(fd, 0); }
std::FILE* stream_on(int fd) { return fdopen(fd, "wb"); }
int close_fd(int fd) { return close(fd); }
int descriptor(std::FILE* f) { return fileno(f); }
#endif

int error_or_eio(int error) { return error != 0 ? error : EIO; }

bool same_file(const file_identity& a, const file_identity& b)
{
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// Takes what a stream needs to know of its file from the open descriptor fd:
// its size and identity; returns 0 or the errno value that fails the open.
int describe_open_file(run_stream& s, int fd, file_status& st)
{
    if (status_of(fd, st) != 0)
        return error_or_eio(errno);
    if (S_ISDIR(st.st_mode))
        return EISDIR;  // Linux lets a directory be opened for reading
    s.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    s.identity = identity_of(fd, st);
    return 0;
}

void start_stream(run_stream& s, const char* name)
{
    s.name = name;
    s.failed = false;
    s.size = 0;
    s.identity = {};
    s.writing = false;
}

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

void open_for_reading(run_stream& s, const char* name)
{
    start_stream(s, name);
    const char* what = "cannot open for reading";
    errno = 0;
    // Binary, so that every byte is the program's own on every platform.
    s.file = std::fopen(name, "rb");
    if (s.file == nullptr) {
        fail(s, what, errno);
        return;
    }
    // The stages move large aligned blocks themselves; a stdio buffer would
    // only copy them once more and misalign them.
    file_status st{};
    int error = std::setvbuf(s.file, nullptr, _IONBF, 0) != 0 ? error_or_eio(errno) : 0;
    if (error == 0)
        error = describe_open_file(s, descriptor(s.file), st);
    if (error != 0) {
        std::fclose(s.file);
        s.file = nullptr;
        fail(s, what, error);
    }
}

void open_for_writing(run_stream& s, const char* name, std::initializer_list<kept_file> keep)
{
    start_stream(s, name);
    s.writing = true;
    const char* what = "cannot open for writing";
    // Opened without emptying, so that a link to an input is found before any
    // byte of it is lost.
    errno = 0;
    const int fd = open_unemptied(name);
    if (fd < 0) {
        fail(s, what, errno);
        return;
    }
    file_status st{};
    int error = describe_open_file(s, fd, st);
    for (const kept_file& input : keep) {
        if (error == 0 && same_file(s.identity, input.identity)) {
            close_fd(fd);
            char reason[64];
            std::snprintf(reason, sizeof reason, "it is the same file as %s", input.name);
            fail(s, what, reason);
            return;
        }
    }
    // Only a regular file with bytes in it is emptied: a device takes no truncation.
    if (error == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && empty_file(fd) != 0)
        error = error_or_eio(errno);
    if (error == 0) {
        s.file = stream_on(fd);
        if (s.file == nullptr)
            error = error_or_eio(errno);
        else if (std::setvbuf(s.file, nullptr, _IONBF, 0) != 0)
            error = error_or_eio(errno);
    }
    if (error != 0) {
        if (s.file != nullptr)
            std::fclose(s.file);
        else
            close_fd(fd);
        s.file = nullptr;
        fail(s, what, error);
    }
}

kept_file input_file(const run_stream& s, const char* name)
{
    return {name, s.identity.known ? s.identity : identity_by_name(name)};
}

run_stream standard_output()
{
#ifdef _WIN32
    // The preview's lines end in "\n" alone, as on Linux, whatever it goes to.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    run_stream s;
    s.file = stdout;
    s.name = "standard output";
    s.writing = true;
    return s;
}

bool close_stream(run_stream& s)
{
    if (s.file == nullptr)
        return false;
    // A write failure can first show at the flush, and the close may not repeat it.
    errno = 0;
    if (s.writing && (std::fflush(s.file) != 0 || std::ferror(s.file)))
        fail(s, "write error", errno);
    errno = 0;
    if (std::fclose(s.file) != 0)
        fail(s, "cannot close", errno);
    s.file = nullptr;
    return !s.failed;
}

int seek_quietly(run_stream& s, std::int64_t pos)
{
    errno = 0;
    return seek_file(s.file, pos) == 0 ? 0 : error_or_eio(errno);
}

bool seek_or_fail(run_stream& s, std::int64_t pos)
{
    if (s.file == nullptr || s.failed)
        return false;
    if (const int error = seek_quietly(s, pos); error != 0)
        fail(s, "cannot seek", error);
    return !s.failed;
}

std::size_t read_quietly(run_stream& s, void* p, std::size_t n, int& error)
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

bool read_or_fail(run_stream& s, void* p, std::size_t n)
{
    if (s.file == nullptr || s.failed)
        return false;
    int error = 0;
    if (read_quietly(s, p, n, error) == n)
        return true;
    fail_short_read(s, error);
    return false;
}

int write_quietly(run_stream& s, const void* p, std::size_t n)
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
