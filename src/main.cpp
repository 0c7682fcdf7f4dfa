// bmplist: converts each NAME.bmp given (display.bmp when none is) into NAME.out,
// its row bytes top row first, and NAME.txt, their listing, in one pass. Every
// failure is reported and makes the exit status 1, but never stops the run.
#include "bmplist.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace {

using namespace bmplist;

const char usage[] =
    "usage: bmplist [--preview] [--strict] [--] [NAME.bmp ...]\n"
    "       bmplist --help | -h | --version\n"
    "\n"
    "Converts each NAME.bmp (display.bmp when none is named), a one-bit BMP 1 to 32\n"
    "pixels wide with a 62-byte header, into NAME.out beside it (one byte a row,\n"
    "top row first) and NAME.txt (the bytes as one line of $<hex>, ended by CR LF),\n"
    "replacing both. It reads no settings and writes over none of its bitmaps.\n"
    "\n"
    "  --preview  also print each row's 32 pixels beside the bits of its byte\n"
    "  --strict   make every warning exit status 1 (the files are the same)\n"
    "\n"
    "What would not show as drawn gets a warning and a hint; a failure, a message\n"
    "and exit status 1; a usage error, exit status 2 with no file touched.\n"
    "More in " BMPLIST_DOCS ".\n";

// Rows a block: with 64 Ki (256 KiB read) 512 MiB took 0.45 s, with 16 Ki 0.55 s, with 256 Ki (four times
// the memory) 0.44 s. The preview of 64 MiB took 0.36 s with 1, 4 or 16 Ki lines a write.
constexpr std::int64_t block_rows = std::int64_t{1} << 16;
constexpr std::int64_t preview_rows = std::int64_t{1} << 12;

// Which file a name or descriptor leads to, as the system tells files apart:
// device and inode, or volume and file ID.
struct identity {
    std::uint64_t volume = 0, index[2] = {};
    bool known = false;
    bool operator==(const identity&) const = default;
};
constexpr auto identity_hash = [](const identity& id) {
    return static_cast<std::size_t>(id.index[0] * 0x9E3779B97F4A7C15u ^ id.index[1] ^ id.volume);
};

#ifdef _WIN32
// Names are UTF-8 inside, UTF-16 for the system, so that they may be in any script.
std::wstring wide(const std::string& s)
{
    std::wstring w(s.size(), L'\0');
    w.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                                                          static_cast<int>(w.size()))));
    return w;
}
std::string utf8(const wchar_t* w)
{
    std::string s(4 * std::wcslen(w), '\0');
    s.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(std::wcslen(w)), s.data(),
                                                          static_cast<int>(s.size()), nullptr, nullptr)));
    return s;
}
using file_status = struct _stat64;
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
identity identity_of_handle(HANDLE h)
{
    FILE_ID_INFO info;
    if (h == INVALID_HANDLE_VALUE || GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info) == 0)
        return {};
    identity id{info.VolumeSerialNumber, {}, true};
    std::memcpy(id.index, info.FileId.Identifier, sizeof id.index);
    return id;
}
identity identity_of(int fd, const file_status&) { return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd))); }
identity identity_by_name(const std::string& name)
{
    // No access asked for: only the file's identity is read, whatever its modes.
    const HANDLE h = CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const identity id = identity_of_handle(h);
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
std::string end_of_links(const std::string&) { return ""; }
// Wine gives an inherited standard output volume 0, where the same file by its name has its volume.
constexpr bool stream_volume_unknown = true;
const char null_device[] = "NUL";
void remove_file(const std::string& name) { DeleteFileW(wide(name).c_str()); }
#else
using file_status = struct stat;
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
identity identity_by_name(const std::string& name)
{
    file_status st{};
    return stat(name.c_str(), &st) == 0 ? identity_of(-1, st) : identity{};
}
bool link_at(const std::string& name, bool)
{
    file_status st{};
    return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
// The last part of the name that a chain of links from name ends at, or "" where that cannot be told.
std::string end_of_links(std::string name)
{
    for (int links = 0; links < 40; ++links) {
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(name.c_str(), target.data(), target.size());
        if (n < 0)
            return errno == EINVAL || errno == ENOENT ? name.substr(name.find_last_of('/') + 1) : "";
        target.resize(static_cast<std::size_t>(n));
        const std::size_t slash = name.find_last_of('/');
        name = target[0] == '/' || slash == std::string::npos ? target : name.substr(0, slash + 1) + target;
    }
    return "";
}
constexpr bool stream_volume_unknown = false;
const char null_device[] = "/dev/null";
void remove_file(const std::string& name) { unlink(name.c_str()); }
#endif

// A name as messages show it: as given between plain, or in double quotes with its control characters (C0, DEL, C1
// as a byte or in UTF-8) escaped, so that every message is one line and no name can steer a terminal.
std::string shown(const std::string& name, const std::string& plain = "")
{
    const auto at = [&name](std::size_t i) { return i < name.size() ? static_cast<unsigned char>(name[i]) : 0u; };
    std::string q;
    bool quoted = false;
    // ends: where the UTF-8 sequence of the last lead byte C3 to F4 ends, which its bytes 80 to bf continue.
    for (std::size_t i = 0, ends = 0; i < name.size(); ++i) {
        const unsigned c = at(i);
        ends = c >= 0xC3 && c <= 0xF4 ? i + (c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2) : (c & 0xC0) == 0x80 ? ends : 0;
        // (C2's sequences are the C1 controls)
        const bool control = c < 0x20 || c == 0x7f || (c == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) < 0xA0) ||
                             (c >= 0x80 && c < 0xA0 && i >= ends);
        quoted = quoted || control;
        q += control ? std::string{'\\', 'x', "0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15]}
                     : std::string(c == '"' || c == '\\' ? "\\" : "") + name[i];
    }
    return quoted ? "\"" + q + "\"" : plain + name + plain;
}

std::string message(const std::string& file, const std::string& what, const std::string& reason)
{
    return "bmplist: " + shown(file) + ": " + what + (reason.empty() ? "" : ": ") + reason + "\n";
}

// Flushed at once, so that messages come in order with the preview (msvcrt buffers a redirected stderr).
void print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// One file of a conversion. Once failed, it reads and writes no further byte.
struct file {
    explicit file(std::string n, int d = -1) : name(std::move(n)), fd(d) {}
    std::string name;
    int fd = -1;
    std::int64_t size = 0;     // at the open
    identity id;               // of the file it opened
    bool failed = false;
    bool reader_left = false;  // standard output's reader left, which is no failure
    bool missing = false;      // an input not there at its open
};

void fail(file& f, const char* what, const std::string& reason)
{
    if (!f.failed)
        print(message(f.name, what, reason));
    f.failed = true;
}

std::string reason_of(int error) { return std::strerror(error != 0 ? error : EIO); }

// Closes f; returns whether it held its file from open to close without a failure.
bool close_file(file& f)
{
    if (f.fd < 0)
        return false;
    if (close_fd(f.fd) != 0)
        fail(f, "cannot close", reason_of(errno));
    f.fd = -1;
    return !f.failed;
}

// Fails f and closes what it opened, which it may not use.
void refuse(file& f, const char* what, const std::string& reason)
{
    fail(f, what, reason);
    close_file(f);
}

// The files an output must not be, by identity: the inputs, known before the
// first output opens, and the outputs opened so far; and the inputs that are
// links to no file yet, which a new output may turn out to be, by the last
// part of the name they lead to ("" where it cannot be told).
struct run_files {
    std::unordered_map<identity, std::string, decltype(identity_hash)> held;
    std::unordered_multimap<std::string, std::string> dangling;
};

std::string beside(const std::string& name, const char* ending) { return name.substr(0, name.size() - 4) + ending; }

// Whether a name ends in .bmp: the last four bytes, only the letters in either case.
bool bmp_name(const std::string& a)
{
    const char* e = a.c_str() + a.size() - (a.size() < 4 ? 0 : 4);
    return a.size() >= 4 && e[0] == '.' && (e[1] | 0x20) == 'b' && (e[2] | 0x20) == 'm' && (e[3] | 0x20) == 'p';
}

// Opens f for reading and holds it, as it may have become a link to one of its outputs since the start; returns
// false where it is no regular file or one of the run's outputs (a link Wine hides), which then gets no outputs.
bool open_input(file& f, run_files& run)
{
    f.fd = open_name(f.name, O_RDONLY);
    file_status st{};
    const int error = f.fd < 0 ? errno : status_of(f.fd, st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    // (a socket's open fails with ENXIO)
    const bool regular = error == 0 ? S_ISREG(st.st_mode) : error != ENXIO;
    f.missing = error == ENOENT;
    f.id = error == 0 ? identity_of(f.fd, st) : identity{};
    const auto held = f.id.known ? run.held.emplace(f.id, f.name).first : run.held.end();
    const std::string output = held != run.held.end() && !bmp_name(held->second) ? held->second : "";
    if (error != 0 || !regular || !output.empty())
        refuse(f, "cannot open for reading",
               !output.empty() ? "it is the same file as " + shown(output) : regular ? reason_of(error) : "not a regular file");
    f.size = f.fd < 0 ? 0 : static_cast<std::int64_t>(st.st_size);
    return regular && output.empty();
}

// Opens f for writing and empties it, unless it is one of the run's files,
// which then stays untouched: an existing file is opened without emptying,
// and a missing one created only where no link leads on from its name.
void open_output(file& f, run_files& run)
{
    const char* what = "cannot open for writing";
    int error = 0;
    for (int tries = 0; tries < 2 && f.fd < 0; ++tries) {
        if ((f.fd = open_name(f.name, O_WRONLY)) >= 0 || (error = errno) != ENOENT)
            break;
        // O_EXCL follows no final link and takes no file that appeared meanwhile.
        if ((f.fd = open_name(f.name, O_WRONLY | O_CREAT | O_EXCL)) >= 0 || (error = errno) != EEXIST)
            break;
        if (link_at(f.name, true))
            return fail(f, what, "not writing through a dangling symbolic link");
    }
    const bool created = f.fd >= 0 && error == ENOENT;
    file_status st{};
    error = f.fd < 0 ? error : status_of(f.fd, st) != 0 ? errno : 0;
    if (error == 0) {
        f.id = identity_of(f.fd, st);
        std::string same = f.id.known && run.held.contains(f.id) ? run.held.at(f.id) : "";
        // Only an input whose links end at this output's name can be it: so a name costs the same among many.
        for (const std::string& end : {f.name.substr(f.name.find_last_of('/') + 1), std::string()})
            for (auto [it, last] = run.dangling.equal_range(end); created && same.empty() && it != last; ++it)
                if (identity_by_name(it->second) == f.id)
                    same = it->second;
        if (!same.empty()) {
            refuse(f, what, "it is the same file as " + shown(same));
            if (created)
                remove_file(f.name);  // the run's own new file, by the name it created it by
            return;
        }
        // Only a regular file with bytes in it is emptied: a device takes no truncation.
        if (S_ISREG(st.st_mode) && st.st_size > 0 && empty(f.fd) != 0)
            error = errno;
    }
    if (error != 0 || f.fd < 0)
        return refuse(f, what, reason_of(error));
    if (!S_ISCHR(st.st_mode))  // a device keeps no bytes to mix
        run.held.emplace(f.id, f.name);
    if (created)
        keep_owner_access(f.fd, st);
    if (!S_ISREG(st.st_mode))
        wait_in_writes(f.fd, f.id);
}

std::size_t read_bytes(file& f, std::int64_t at, void* p, std::size_t n)
{
    std::size_t got = 0;
    while (f.fd >= 0 && !f.failed && got < n) {
        const long r = read_at(f.fd, static_cast<char*>(p) + got, n - got, at + static_cast<std::int64_t>(got));
        if (r > 0)
            got += static_cast<std::size_t>(r);
        else if (r == 0 || errno != EINTR)
            fail(f, "read error", r == 0 ? "file became shorter while being read" : reason_of(errno));
    }
    return got;
}

void write_bytes(file& f, const void* p, std::size_t n)
{
    for (std::size_t done = 0; f.fd >= 0 && !f.failed && done < n;) {
        errno = 0;
        const long r = write_some(f.fd, static_cast<const char*>(p) + done, n - done);
        if (r > 0)
            done += static_cast<std::size_t>(r);
        else if (errno == EPIPE && f.fd == 1)
            f.failed = f.reader_left = true;
        else if (errno != EINTR)
            fail(f, "write error", reason_of(errno));
    }
}

std::unique_ptr<unsigned char[]> buffer_for(file& f, std::int64_t n)
{
    std::unique_ptr<unsigned char[]> b(new (std::nothrow) unsigned char[static_cast<std::size_t>(n)]);
    if (!b)
        fail(f, "cannot allocate a buffer", reason_of(ENOMEM));
    return b;
}

// The one pass: blocks of rows from the bitmap's end, folded into packed, listed
// from those bytes into listing and previewed while no step failed, zero bytes
// for rows not read; then its warnings, in one write, and returns how many.
int convert_rows(file& bitmap, file& packed, file& listing, file* preview)
{
    const std::int64_t rows = bitmap.fd < 0 ? 0 : whole_rows(bitmap.size);
    const std::int64_t block = std::clamp<std::int64_t>(rows, 1, block_rows);
    const std::size_t head = static_cast<std::size_t>(std::min(bitmap.size, pixel_data_offset));
    // A bitmap of one block comes in one read, its header with it.
    const bool one_read = rows <= block;
    auto in = buffer_for(bitmap, pixel_data_offset + block * row_bytes);
    auto bytes = buffer_for(packed, block);
    auto text = buffer_for(listing, static_cast<std::int64_t>(listing_max(static_cast<std::size_t>(block))));
    const std::int64_t lines_max = std::min(block, preview_rows);
    auto lines = preview ? buffer_for(*preview, lines_max * static_cast<std::int64_t>(preview_line_max)) : nullptr;
    if (!in || !bytes || !text)
        return 0;
    const std::size_t got = read_bytes(bitmap, 0, in.get(), head + (one_read ? static_cast<std::size_t>(rows * row_bytes) : 0));
    unsigned char seen[pixel_data_offset];
    const std::size_t seen_size = std::min(got, head);
    std::memcpy(seen, in.get(), seen_size);
    picture_counts counts;
    counts.width = counted_width(seen, seen_size);
    for (std::int64_t done = 0; done < rows;) {
        const std::int64_t n = std::min(block, rows - done);
        const unsigned char* row = in.get() + (one_read ? head : 0);
        const std::size_t read = one_read ? (got - seen_size) / row_bytes
                                          : read_bytes(bitmap, pixel_data_offset + (rows - done - n) * row_bytes, in.get(),
                                                       static_cast<std::size_t>(n * row_bytes)) / row_bytes;
        const auto lost = static_cast<std::size_t>(n) - read;
        std::memset(bytes.get(), 0, lost);
        fold_rows(row, read, bytes.get() + lost);
        count_pixels(row, read, counts);
        write_bytes(packed, bytes.get(), static_cast<std::size_t>(n));
        const bool first = done == 0;
        done += n;
        write_bytes(listing, text.get(), list_block(bytes.get(), static_cast<std::size_t>(n), first, done == rows,
                                                   reinterpret_cast<char*>(text.get())));
        const bool previewed = lines && !preview->failed && !bitmap.failed && !packed.failed && !listing.failed;
        for (std::int64_t j = n; previewed && j > 0 && !preview->failed;) {
            std::size_t used = 0;
            for (const std::int64_t stop = std::max<std::int64_t>(0, j - lines_max); j > stop; --j)
                used += preview_line(row + (j - 1) * row_bytes, reinterpret_cast<char*>(lines.get()) + used);
            write_bytes(*preview, lines.get(), used);
        }
    }
    if (bitmap.fd < 0 || seen_size < head)
        return 0;
    std::string said;
    const std::vector<warning> found = describe_bitmap(seen, seen_size, bitmap.size, counts, !bitmap.failed);
    for (const warning& w : found)
        said += message(bitmap.name, "warning", w.text) + (w.repeated ? "" : message(bitmap.name, "hint", w.hint));
    print(said);
    return static_cast<int>(found.size());
}

struct options {
    bool help = false, version = false, preview = false, strict = false, usage_error = false;
    std::vector<std::string> names;
};

options parse(const std::vector<std::string>& args)
{
    options o;
    bool more_options = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (more_options && a == "--")
            more_options = false;
        else if (more_options && (a == "--help" || a == "-h"))
            o.help = true;
        else if (more_options && (a == "--version" || a == "--preview" || a == "--strict"))
            (a == "--version" ? o.version : a == "--preview" ? o.preview : o.strict) = true;
        else if ((more_options && a.starts_with("-")) || !bmp_name(a)) {
            print(more_options && a.starts_with("-") ? "bmplist: unknown argument " + shown(a, "'") + " (see bmplist --help)\n"
                                                     : "bmplist: " + shown(a, "'") + " does not end in .bmp (see bmplist --help)\n");
            o.usage_error = true;
        } else
            o.names.push_back(a);
    }
    return o;
}

// Makes descriptors 0, 1 and 2 valid, so that no file of the run becomes one
// of them, and makes a file size limit or a reader that left a write error.
void prepare_process()
{
#ifndef _WIN32
    // An open takes the lowest free descriptor: /dev/null fills 0, 1 and 2 where closed.
    int fd;
    while ((fd = open("/dev/null", O_RDWR)) >= 0 && fd <= 2) {}
    if (fd >= 0)
        close(fd);
    else if (fcntl(0, F_GETFD) == -1 || fcntl(1, F_GETFD) == -1 || fcntl(2, F_GETFD) == -1)
        _exit(1);  // nowhere to say so, and no file may land on a standard stream
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#else
    // One line end, "\n", for all that bmplist prints, on every platform.
    _setmode(1, _O_BINARY);
#endif
}

// The run's file that standard stream fd is, or "" where it is none of them;
// a character device such as /dev/null keeps no bytes to mix.
std::string stream_file(int fd, const std::vector<std::string>& names)
{
    file_status st{};
    const identity id = status_of(fd, st) == 0 && !S_ISCHR(st.st_mode) ? identity_of(fd, st) : identity{};
    for (std::size_t i = 0; i < names.size() && id.known; ++i)
        for (const std::string& f : {names[i], beside(names[i], ".out"), beside(names[i], ".txt")}) {
            const identity other = identity_by_name(f);
            if (other.known && other.index[0] == id.index[0] && other.index[1] == id.index[1] &&
                (other.volume == id.volume || (stream_volume_unknown && id.volume == 0)))
                return f;
        }
    return "";
}

struct preview_to {
    file& out;
    bool wanted, headed, started = false;
};

// Converts one bitmap and, where the preview is wanted and its files opened,
// previews it in the same pass under its header; its warnings come after.
bool convert(const std::string& name, run_files& run, preview_to& preview, int& warnings)
{
    file bitmap{name}, packed{beside(name, ".out")}, listing{beside(name, ".txt")};
    if (open_input(bitmap, run)) {
        // A missing input may become a link to an output meanwhile: the new outputs are held against it too.
        const auto self = bitmap.missing ? run.dangling.emplace("", name) : run.dangling.end();
        open_output(packed, run);
        open_output(listing, run);
        if (self != run.dangling.end())
            run.dangling.erase(self);
    }
    file* shown_on = nullptr;
    if (preview.wanted && !bitmap.failed && !packed.failed && !listing.failed) {
        // Several previews are told apart as head tells files apart.
        const std::string header = (preview.started ? "\n==> " : "==> ") + shown(name) + " <==\n";
        if (preview.headed)
            write_bytes(preview.out, header.data(), header.size());
        preview.started = true;
        shown_on = &preview.out;
    }
    warnings += convert_rows(bitmap, packed, listing, shown_on);
    bool ok = close_file(packed);
    ok &= close_file(listing);
    return close_file(bitmap) && ok;
}

int run(const std::vector<std::string>& args)
{
    prepare_process();
    // A run replaces files: neither a mistyped option nor --help may start one.
    options o = parse(args);
    if (o.usage_error)
        return 2;
    file out{"standard output", 1};
    if (o.help || o.version) {
        const std::string text = o.help ? usage : "bmplist " BMPLIST_VERSION "\n";
        write_bytes(out, text.data(), text.size());
        return !out.failed || out.reader_left ? 0 : 1;
    }
    if (o.names.empty())
        o.names.emplace_back("display.bmp");
    bool ok = true;
    int warnings = 0;
    try {
        // Every input is known before the first output opens.
        run_files run;
        for (const std::string& name : o.names)
            if (const identity id = identity_by_name(name); id.known)
                run.held.emplace(id, name);
            else if (link_at(name, false))
                run.dangling.emplace(end_of_links(name), name);
        // Standard output and error are held against every file of the run before anything is written.
        // Messages into one of the files would change it: they go nowhere, and the run fails.
        if (!stream_file(2, o.names).empty()) {
            ok = false;
            (void)!std::freopen(null_device, "w", stderr);  // where it cannot, there is nowhere to say so
        }
        if (const std::string f = o.preview ? stream_file(1, o.names) : ""; !f.empty()) {
            fail(out, ("it is the same file as " + shown(f)).c_str(), "");
            o.preview = false;
        }
        preview_to preview{out, o.preview, o.names.size() > 1};
        for (const std::string& name : o.names)
            ok &= convert(name, run, preview, warnings);
    } catch (const std::bad_alloc&) {
        // Buffers say so themselves; this is for the little memory a name or a message takes.
        print("bmplist: cannot allocate memory\n");
        ok = false;
    }
    // A reader of the preview that left is no failure: the files are complete.
    ok &= !out.failed || out.reader_left;
    return ok && (!o.strict || warnings == 0) ? 0 : 1;
}

} // namespace

#ifdef _WIN32
// The arguments in UTF-16, so that names may be in any script (the build links with -municode).
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(utf8(argv[i]));
    return run(args);
}
#else
int main(int argc, char** argv) { return run({argv, argv + argc}); }
#endif
