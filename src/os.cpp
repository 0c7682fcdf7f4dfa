// The calls of os.h on the Windows C runtime and the Win32 API, or on POSIX.
#include "os.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cwchar>
#else
#include <climits>
#include <unistd.h>
#endif

namespace bmplist {

#ifdef _WIN32
namespace {

// Names are UTF-8 inside, UTF-16 for the system, so that they may be in any script.
std::wstring wide(const std::string& s)
{
    std::wstring w(s.size(), L'\0');
    w.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                                                          static_cast<int>(w.size()))));
    return w;
}

identity identity_of_handle(HANDLE h)
{
    FILE_ID_INFO info;
    if (h == INVALID_HANDLE_VALUE || GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info) == 0)
        return {};
    identity id{info.VolumeSerialNumber, {}, true};
    std::memcpy(id.index, info.FileId.Identifier, sizeof id.index);
    return id;
}

} // namespace

bool utf8(const wchar_t* w, std::string& s)
{
    // A lone surrogate would become U+FFFD, and so the name of another file.
    s.assign(4 * std::wcslen(w), '\0');
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, static_cast<int>(std::wcslen(w)), s.data(),
                                      static_cast<int>(s.size()), nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n));
    return n > 0 || *w == L'\0';
}
int status_of(int fd, file_status& st) { return _fstat64(fd, &st); }
int open_name(const std::string& name, int flags) { return _wopen(wide(name).c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE); }
long read_at(int fd, void* p, std::size_t n, std::int64_t at)
{
    return _lseeki64(fd, at, SEEK_SET) < 0 ? -1 : _read(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1 << 30)));
}
long write_some(int fd, const void* p, std::size_t n)
{
    const long r = _write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1 << 30)));
    // msvcrt reports a pipe whose reader left as EINVAL (from ERROR_NO_DATA; Wine gives no error code at all).
    if (r < 0 && errno == EINVAL && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_PIPE)
        errno = EPIPE;
    return r;
}
int empty(int fd) { return _chsize_s(fd, 0) == 0 ? 0 : -1; }
int close_fd(int fd) { return _close(fd); }
void keep_owner_access(int, const file_status&) {}
void wait_in_writes(int, const identity&) {}
identity identity_of(int fd, const file_status&) { return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd))); }
file_marks marks_of(int fd, const file_status& st)
{
    // The times to 100 ns, where _stat64 has whole seconds.
    FILE_BASIC_INFO info{};
    GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), FileBasicInfo, &info, sizeof info);
    return {static_cast<std::int64_t>(st.st_size), info.LastWriteTime.QuadPart, info.ChangeTime.QuadPart};
}
identity identity_by_name(const std::string& name, file_marks* marks)
{
    // No access asked for: only the file's identity is read, whatever its modes.
    const HANDLE h = CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const identity id = identity_of_handle(h);
    FILE_BASIC_INFO info{};
    LARGE_INTEGER size{};
    if (marks != nullptr && id.known && GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) != 0 &&
        GetFileSizeEx(h, &size) != 0)
        *marks = {size.QuadPart, info.LastWriteTime.QuadPart, info.ChangeTime.QuadPart};
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return id;
}
// Whether name is a symbolic link (a reparse point); where the caller knows the
// name is taken, also one that leads nowhere, as Wine shows a link to a missing file.
bool link_at(const std::string& name, bool taken)
{
    const DWORD a = GetFileAttributesW(wide(name).c_str());
    return a == INVALID_FILE_ATTRIBUTES ? taken && GetLastError() == ERROR_FILE_NOT_FOUND : (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
std::string end_of_links(std::string) { return ""; }
std::string program_folder() { return ""; }
void remove_file(const std::string& name) { DeleteFileW(wide(name).c_str()); }
void prepare_process()
{
    // One line end, "\n", for all that bmplist prints, on every platform.
    _setmode(1, _O_BINARY);
}
#else
int status_of(int fd, file_status& st) { return fstat(fd, &st); }
// Without O_NONBLOCK a FIFO's open waits for its other end, maybe forever.
int open_name(const std::string& name, int flags) { return open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666); }
long read_at(int fd, void* p, std::size_t n, std::int64_t at) { return pread(fd, p, n, at); }
long write_some(int fd, const void* p, std::size_t n) { return write(fd, p, n); }
int empty(int fd) { return ftruncate(fd, 0); }
int close_fd(int fd) { return close(fd); }
// A umask may take the owner's own rights; the next run must still read and replace the file.
void keep_owner_access(int fd, const file_status& st)
{
    if ((st.st_mode & 0600) != 0600)
        fchmod(fd, (st.st_mode & 07777) | 0600);
}
file_marks marks_of(int, const file_status& st)
{
    constexpr std::int64_t ns = 1000000000;
    return {static_cast<std::int64_t>(st.st_size), st.st_mtim.tv_sec * ns + st.st_mtim.tv_nsec, st.st_ctim.tv_sec * ns + st.st_ctim.tv_nsec};
}
identity identity_of(int, const file_status& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), {static_cast<std::uint64_t>(st.st_ino), 0}, true};
}
// Once a FIFO's reader is there, a write waits for it as it does on any pipe.
// Where standard input or output is that FIFO, the run would be its own reader and wait on itself: they leave it.
void wait_in_writes(int fd, const identity& id)
{
    for (FILE* own : {stdin, stdout})
        if (file_status st{}; fstat(fileno(own), &st) == 0 && S_ISFIFO(st.st_mode) && identity_of(-1, st) == id)
            (void)!std::freopen("/dev/null", "r+", own);  // on the same descriptor
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}
identity identity_by_name(const std::string& name, file_marks* marks)
{
    file_status st{};
    if (stat(name.c_str(), &st) != 0)
        return {};
    if (marks != nullptr)
        *marks = marks_of(-1, st);
    return identity_of(-1, st);
}
bool link_at(const std::string& name, bool)
{
    file_status st{};
    return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
std::string end_of_links(std::string name)
{
    for (int links = 0; links < 40; ++links) {
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(name.c_str(), target.data(), target.size());
        if (n < 0)
            break;
        target.resize(static_cast<std::size_t>(n));
        const std::size_t slash = name.find_last_of('/');
        name = target[0] == '/' || slash == std::string::npos ? target : name.substr(0, slash + 1) + target;
    }
    // Where the chain cannot be followed further (an unsearchable folder, a loop, a name too long), the last
    // name it reached keys it: so that a name costs the same among many such links.
    return name.substr(name.find_last_of('/') + 1);
}
std::string program_folder()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return "";
    path.resize(static_cast<std::size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}
void remove_file(const std::string& name) { unlink(name.c_str()); }
void prepare_process()
{
    // An open takes the lowest free descriptor: /dev/null fills 0, 1 and 2 where closed.
    int fd;
    while ((fd = open("/dev/null", O_RDWR)) >= 0 && fd <= 2) {}
    if (fd >= 0)
        close(fd);
    else if (fcntl(0, F_GETFD) == -1 || fcntl(1, F_GETFD) == -1 || fcntl(2, F_GETFD) == -1)
        _exit(1);  // nowhere to say so, and no file may land on a standard stream
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}
#endif

} // namespace bmplist
