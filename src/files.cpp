// bmplist's files on the host: POSIX descriptors, or the Windows C runtime's.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace bmplist {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
using file_status = struct _stat64;
int status_of(int fd, file_status& st) { return _fstat64(fd, &st); }
int open_name(const char* name, int flags) { return _open(name, flags | _O_BINARY, _S_IREAD | _S_IWRITE); }
constexpr int reading = _O_RDONLY;
constexpr int writing = _O_WRONLY;
constexpr int creating = _O_CREAT;
long read_some(int fd, void* p, std::size_t n, std::int64_t at)
{
    return _lseeki64(fd, at, SEEK_SET) < 0 ? -1 : _read(fd, p, static_cast<unsigned>(n));
}
long write_some(int fd, const void* p, std::size_t n, std::int64_t at)
{
    return at >= 0 && _lseeki64(fd, at, SEEK_SET) < 0 ? -1 : _write(fd, p, static_cast<unsigned>(n));
}
int resize(int fd, std::int64_t size)
{
    errno = _chsize_s(fd, size);
    return errno == 0 ? 0 : -1;
}
int close_fd(int fd) { return _close(fd); }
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
void keep_owner_access(int, const file_status&) {}
void wait_in_writes(int) {}
#else
using file_status = struct stat;
int status_of(int fd, file_status& st) { return fstat(fd, &st); }
// Without O_NONBLOCK a FIFO's open waits for its other end, maybe forever.
int open_name(const char* name, int flags) { return open(name, flags | O_NONBLOCK | O_CLOEXEC, 0666); }
constexpr int reading = O_RDONLY;
constexpr int writing = O_WRONLY;
constexpr int creating = O_CREAT;
long read_some(int fd, void* p, std::size_t n, std::int64_t at) { return pread(fd, p, n, at); }
long write_some(int fd, const void* p, std::size_t n, std::int64_t at)
{
    return at >= 0 ? pwrite(fd, p, n, at) : write(fd, p, n);
}
int resize(int fd, std::int64_t size) { return ftruncate(fd, size); }
int close_fd(int fd) { return close(fd); }
file_identity identity_of(int, const file_status& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}
file_identity identity_by_name(const char* name)
{
    file_status st{};
    return stat(name, &st) == 0 ? identity_of(-1, st) : file_identity{};
}
// A umask may take the owner's own rights; the next run must still read and replace the file.
void keep_owner_access(int fd, const file_status& st)
{
    if ((st.st_mode & 0600) != 0600)
        fchmod(fd, (st.st_mode & 07777) | 0600);
}
// Once a FIFO's reader is there, a write waits for it as it does on any pipe.
void wait_in_writes(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK); }
#endif

int error_or_eio(int error) { return error != 0 ? error : EIO; }

// Where name ends up when it is a symbolic link, or a chain of them, whose
// last target does not exist; nothing for any other name.
std::optional<fs::path> dangling_target(const std::string& name)
{
    std::error_code ec;
    fs::path p = name;
    for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++links) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec)
            return std::nullopt;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    if (p == fs::path(name) || fs::exists(fs::symlink_status(p, ec)))
        return std::nullopt;
    return p;
}

bool leads_to(const fs::path& target, const std::string& input)
{
    std::error_code ec1, ec2;
    const fs::path a = fs::weakly_canonical(target, ec1);
    const fs::path b = fs::weakly_canonical(input, ec2);
    return !ec1 && !ec2 && a == b;
}

void start(open_file& f, const std::string& name)
{
    f = open_file{};
    f.name = name;
}

} // namespace

void report(const std::string& file, const std::string& what, const std::string& reason)
{
    std::fprintf(stderr, "bmplist: %s: %s%s%s\n", file.c_str(), what.c_str(), reason.empty() ? "" : ": ",
                 reason.c_str());
}

void fail(open_file& f, const char* what, const std::string& reason)
{
    if (!f.failed && f.hold_messages)
        f.held = std::string(what) + (reason.empty() ? "" : ": ") + reason;
    else if (!f.failed)
        report(f.name, what, reason);
    f.failed = true;
}

void take_failure(open_file& f, const open_file& part)
{
    if (part.failed && !f.failed)
        report(f.name, part.held, "");
    f.failed = f.failed || part.failed;
}

void fail(open_file& f, const char* what, int error) { fail(f, what, std::strerror(error_or_eio(error))); }

void prepare_process()
{
#ifndef _WIN32
    // An open takes the lowest free descriptor: /dev/null fills 0, 1 and 2
    // where they are closed, and the first one above them is closed again.
    int fd;
    while ((fd = open("/dev/null", O_RDWR)) >= 0 && fd <= 2) {
    }
    if (fd >= 0)
        close(fd);
    else
        for (fd = 0; fd <= 2; ++fd)
            if (fcntl(fd, F_GETFD) == -1)
                _exit(1);  // nowhere to say so, and no file may land on a standard stream
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void open_input(open_file& f, const std::string& name)
{
    start(f, name);
    const char* what = "cannot open for reading";
    errno = 0;
    f.fd = open_name(name.c_str(), reading);
    if (f.fd < 0) {
        const int error = errno;
        f.identity = identity_by_name(name.c_str());  // an output must not empty it all the same
        fail(f, what, error);
        return;
    }
    file_status st{};
    int error = status_of(f.fd, st) != 0 ? error_or_eio(errno) : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
        close_fd(f.fd);
        f.fd = -1;
        fail(f, what, error);
        return;
    }
    f.regular = S_ISREG(st.st_mode);
    f.size = f.regular ? static_cast<std::int64_t>(st.st_size) : 0;
    f.identity = identity_of(f.fd, st);
}

void open_output(open_file& f, const std::string& name, std::initializer_list<const open_file*> inputs)
{
    start(f, name);
    const char* what = "cannot open for writing";
    // Opened without emptying, so that a link to an input is found before any
    // byte of it is lost; created only where nothing is there, or a link to
    // what is not there yet and is no input.
    errno = 0;
    bool created = false;
    f.fd = open_name(name.c_str(), writing);
    if (f.fd < 0 && errno == ENOENT) {
        if (const std::optional<fs::path> target = dangling_target(name))
            for (const open_file* input : inputs)
                if (leads_to(*target, input->name))
                    return fail(f, what, "it is the same file as " + input->name);
        errno = 0;
        f.fd = open_name(name.c_str(), writing | creating);
        created = f.fd >= 0;
    }
    if (f.fd < 0)
        return fail(f, what, errno);
    file_status st{};
    int error = status_of(f.fd, st) != 0 ? error_or_eio(errno) : 0;
    if (error == 0)
        f.identity = identity_of(f.fd, st);
    for (const open_file* input : inputs) {
        if (error == 0 && same_file(f.identity, input->identity)) {
            close_fd(f.fd);
            f.fd = -1;
            return fail(f, what, "it is the same file as " + input->name);
        }
    }
    // Only a regular file with bytes in it is emptied: a device takes no truncation.
    if (error == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && resize(f.fd, 0) != 0)
        error = error_or_eio(errno);
    if (error != 0) {
        close_fd(f.fd);
        f.fd = -1;
        return fail(f, what, error);
    }
    if (created)
        keep_owner_access(f.fd, st);
    f.regular = S_ISREG(st.st_mode);
    if (!f.regular)
        wait_in_writes(f.fd);
}

open_file standard_output()
{
#ifdef _WIN32
    // One line end, "\n", for all that bmplist prints, on every platform.
    _setmode(1, _O_BINARY);
#endif
    open_file f;
    f.name = "standard output";
    f.fd = 1;
    f.quiet_broken_pipe = true;
    return f;
}

file_identity regular_identity(int fd)
{
    file_status st{};
    return status_of(fd, st) == 0 && S_ISREG(st.st_mode) ? identity_of(fd, st) : file_identity{};
}

bool same_file(const file_identity& a, const file_identity& b)
{
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

namespace {

// Reads n bytes at at; returns how many came.
std::size_t read_from(open_file& f, std::int64_t at, void* p, std::size_t n)
{
    std::size_t got = 0;
    while (f.fd >= 0 && !f.failed && got < n) {
        errno = 0;
        const long r = read_some(f.fd, static_cast<char*>(p) + got, n - got, at + static_cast<std::int64_t>(got));
        if (r > 0)
            got += static_cast<std::size_t>(r);
        else if (r == 0)
            fail(f, "read error", "file became shorter while being read");
        else if (errno != EINTR)
            fail(f, "read error", errno);
    }
    return got;
}

bool write_to(open_file& f, std::int64_t at, const void* p, std::size_t n)
{
    for (std::size_t done = 0; f.fd >= 0 && !f.failed && done < n;) {
        errno = 0;
        const long r = write_some(f.fd, static_cast<const char*>(p) + done, n - done,
                                  at < 0 ? -1 : at + static_cast<std::int64_t>(done));
        if (r > 0)
            done += static_cast<std::size_t>(r);
        else if (errno == EPIPE && f.quiet_broken_pipe)
            f.failed = f.reader_left = true;
        else if (errno == ESPIPE)
            fail(f, "cannot seek", errno);
        else if (errno != EINTR)
            fail(f, "write error", errno);
    }
    return f.fd >= 0 && !f.failed;
}

} // namespace

std::size_t read_at(open_file& f, std::int64_t at, void* p, std::size_t n) { return read_from(f, at, p, n); }

bool write_at(open_file& f, std::int64_t at, const void* p, std::size_t n) { return write_to(f, at, p, n); }

bool write_all(open_file& f, const void* p, std::size_t n) { return write_to(f, -1, p, n); }

void set_size(open_file& f, std::int64_t size)
{
    if (f.fd >= 0 && !f.failed && resize(f.fd, size) != 0)
        fail(f, "write error", errno);
}

bool close_file(open_file& f)
{
    if (f.fd < 0)
        return false;
    errno = 0;
    if (close_fd(f.fd) != 0)
        fail(f, "cannot close", errno);
    f.fd = -1;
    return !f.failed;
}

} // namespace bmplist
