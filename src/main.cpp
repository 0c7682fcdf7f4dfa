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
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <unistd.h>
#endif

namespace {

using namespace bmplist;

const char usage[] =
    "usage: bmplist [--preview] [--strict] [--] [NAME.bmp ...]\n"
    "       bmplist --help | -h | --version\n"
    "\n"
    "Converts each NAME.bmp (display.bmp when none is named), a one-bit BMP 32\n"
    "pixels wide with a 62-byte header, into NAME.out beside it (one byte a row,\n"
    "top row first) and NAME.txt (the bytes as one line of $<hex>, ended by CR LF),\n"
    "replacing both. It reads no settings and writes over none of its bitmaps.\n"
    "\n"
    "  --preview  then print each row's 32 pixels beside the bits of its byte\n"
    "  --strict   make every warning exit status 1 (the files are the same)\n"
    "\n"
    "What would not show as drawn gets a warning and a hint; a failure, a message\n"
    "and exit status 1; a usage error, exit status 2 with no file touched.\n"
#ifdef _WIN32
    "More in README-windows.txt beside bmplist.exe.\n";
#else
    "More in the manual (man bmplist) and the README (/usr/share/doc/bmplist).\n";
#endif

// Rows a block: with 64 Ki (256 KiB read) 512 MiB took 0.45 s, with 16 Ki 0.55 s, with 256 Ki (four times
// the memory) 0.44 s. The preview of 64 MiB took 0.36 s with 1, 4 or 16 Ki lines a block.
constexpr std::int64_t block_rows = std::int64_t{1} << 16;
constexpr std::int64_t preview_rows = std::int64_t{1} << 12;

// Which file a name or descriptor leads to, as the system tells files apart:
// device and inode, or volume and file ID.
struct identity {
    std::uint64_t volume = 0, index[2] = {};
    bool known = false;
};

#ifdef _WIN32
using file_status = struct _stat64;
int status_of(int fd, file_status& st) { return _fstat64(fd, &st); }
int open_name(const std::string& name, int flags) { return _open(name.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE); }
long read_at(int fd, void* p, std::size_t n, std::int64_t at)
{
    return _lseeki64(fd, at, SEEK_SET) < 0 ? -1 : _read(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1 << 30)));
}
long write_some(int fd, const void* p, std::size_t n) { return _write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1 << 30))); }
int empty(int fd) { return _chsize_s(fd, 0) == 0 ? 0 : -1; }
int close_fd(int fd) { return _close(fd); }
void keep_owner_access(int, const file_status&) {}
void wait_in_writes(int) {}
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
    const HANDLE h = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const identity id = identity_of_handle(h);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return id;
}
// Wine shows a Windows program no link to a missing file: an input created
// through one is found only once it is there, and removed again.
std::string place_of(const std::string&) { return ""; }
constexpr bool links_seen = false;
const char null_device[] = "NUL";
void remove_file(const std::string& name) { DeleteFileA(name.c_str()); }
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
// Once a FIFO's reader is there, a write waits for it as it does on any pipe.
void wait_in_writes(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK); }
identity identity_of(int, const file_status& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), {static_cast<std::uint64_t>(st.st_ino), 0}, true};
}
identity identity_by_name(const std::string& name)
{
    file_status st{};
    return stat(name.c_str(), &st) == 0 ? identity_of(-1, st) : identity{};
}
// Where a missing file would be created, as the system resolves its name: through
// each symbolic link, the target taken from the link's own directory.
std::string place_of(std::string name)
{
    for (int links = 0; links < 40; ++links) {
        const std::size_t slash = name.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
        char real[PATH_MAX], target[PATH_MAX];
        if (realpath(dir.c_str(), real) == nullptr)
            return "";
        const std::string place = std::string(real) + (real[1] ? "/" : "") + name.substr(slash + 1);
        const ssize_t n = readlink(place.c_str(), target, sizeof target - 1);
        if (n < 0)
            return place;
        name = target[0] == '/' ? std::string(target, n) : std::string(real) + "/" + std::string(target, n);
    }
    return "";
}
constexpr bool links_seen = true;
const char null_device[] = "/dev/null";
void remove_file(const std::string&) {}
#endif

bool same_file(const identity& a, const identity& b)
{
    // Wine gives an inherited standard output volume 0: an unknown volume, not another one.
    const bool volumes = a.volume == b.volume || (!links_seen && (a.volume == 0 || b.volume == 0));
    return a.known && b.known && volumes && a.index[0] == b.index[0] && a.index[1] == b.index[1];
}

// A name as messages show it: as given between plain, or in double quotes with its control characters (C0, DEL, C1
// as a byte or in UTF-8) escaped, so that every message is one line and no name can steer a terminal.
std::string shown(const std::string& name, const std::string& plain = "")
{
    const auto at = [&name](std::size_t i) { return i < name.size() ? static_cast<unsigned char>(name[i]) : 0u; };
    const auto control = [&at](std::size_t i) {
        const unsigned c = at(i), before = i > 0 ? at(i - 1) : 0;
        return c < 0x20 || c == 0x7f || (c == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) < 0xA0) ||
               (c >= 0x80 && c < 0xA0 && (before < 0x80 || before == 0xC2));
    };
    std::string q;
    bool quoted = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        quoted = quoted || control(i);
        q += control(i) ? std::string{'\\', 'x', "0123456789abcdef"[at(i) >> 4], "0123456789abcdef"[at(i) & 15]}
                        : std::string(name[i] == '"' || name[i] == '\\' ? "\\" : "") + name[i];
    }
    return quoted ? "\"" + q + "\"" : plain + name + plain;
}

std::string message(const std::string& file, const std::string& what, const std::string& reason)
{
    return "bmplist: " + shown(file) + ": " + what + (reason.empty() ? "" : ": ") + reason + "\n";
}

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// One file of a conversion. Once failed, it reads and writes no further byte.
struct file {
    explicit file(std::string n, int d = -1) : name(std::move(n)), fd(d) {}
    std::string name;
    int fd = -1;
    std::int64_t size = 0;     // at the open; 0 for anything but a regular file
    identity id;               // of the file it opened
    bool failed = false;
    bool reader_left = false;  // standard output's reader left, which is no failure
};

void fail(file& f, const char* what, const std::string& reason)
{
    if (!f.failed)
        print(message(f.name, what, reason));
    f.failed = true;
}

std::string reason_of(int error) { return std::strerror(error != 0 ? error : EIO); }

// Closes what f opened, which it may not use, and fails it.
void refuse(file& f, const char* what, const std::string& reason)
{
    if (f.fd >= 0)
        close_fd(f.fd);
    f.fd = -1;
    fail(f, what, reason);
}

// A file an output must not be: an input, and where a missing one would be created; or an output opened before.
struct held {
    std::string name, place;
    identity id;
};

void open_input(file& f)
{
    errno = 0;
    f.fd = open_name(f.name, O_RDONLY);
    file_status st{};
    const int error = f.fd < 0 ? errno : status_of(f.fd, st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0 || f.fd < 0)
        return refuse(f, "cannot open for reading", reason_of(error));
    f.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    f.id = identity_of(f.fd, st);
}

// Opens f for writing and empties it, unless it is, or would create, one of
// the inputs, or is an output the run opened before, which then stays untouched:
// opened without emptying or creating first, so that nothing is lost before the check.
void open_output(file& f, const std::vector<held>& inputs, std::vector<held>& outputs)
{
    const char* what = "cannot open for writing";
    errno = 0;
    f.fd = open_name(f.name, O_WRONLY);
    const bool created = f.fd < 0 && errno == ENOENT;
    if (created) {
        const std::string place = place_of(f.name);
        for (const held& in : inputs)
            if (!place.empty() && place == in.place)
                return fail(f, what, "it is the same file as " + shown(in.name));
        errno = 0;
        f.fd = open_name(f.name, O_WRONLY | O_CREAT);
    }
    file_status st{};
    int error = f.fd < 0 ? errno : status_of(f.fd, st) != 0 ? errno : 0;
    if (error == 0) {
        f.id = identity_of(f.fd, st);
        std::string same;
        for (const held& in : inputs)
            if (same.empty() && (same_file(f.id, in.id) || (created && !links_seen && !in.id.known &&
                                                             same_file(f.id, identity_by_name(in.name)))))
                same = in.name;
        for (const held& out : outputs)
            if (same.empty() && same_file(f.id, out.id))
                same = out.name;
        if (!same.empty()) {
            refuse(f, what, "it is the same file as " + shown(same));
            f.id = identity{};  // not this run's to write, nor to hold others against
            if (created)
                remove_file(same);
            return;
        }
        // Only a regular file with bytes in it is emptied: a device takes no truncation.
        if (S_ISREG(st.st_mode) && st.st_size > 0 && empty(f.fd) != 0)
            error = errno;
    }
    if (error != 0 || f.fd < 0)
        return refuse(f, what, reason_of(error));
    outputs.push_back({f.name, "", S_ISCHR(st.st_mode) ? identity{} : f.id});  // a device keeps no bytes to mix
    if (created)
        keep_owner_access(f.fd, st);
    if (!S_ISREG(st.st_mode))
        wait_in_writes(f.fd);
}

// Reads up to n bytes at position at; returns how many came, fewer where f ended early or failed.
std::size_t read_bytes(file& f, std::int64_t at, void* p, std::size_t n)
{
    std::size_t got = 0;
    while (f.fd >= 0 && !f.failed && got < n) {
        errno = 0;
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

// A buffer of n bytes for the work on f, or none, failing f, where memory ran out.
std::unique_ptr<unsigned char[]> buffer_for(file& f, std::int64_t n)
{
    std::unique_ptr<unsigned char[]> b(new (std::nothrow) unsigned char[static_cast<std::size_t>(n)]);
    if (!b)
        fail(f, "cannot allocate a buffer", reason_of(ENOMEM));
    return b;
}

// What the conversion saw besides the rows: the header and the counts, for the warnings.
struct bitmap_seen {
    unsigned char head[pixel_data_offset] = {};
    std::size_t head_size = 0;
    picture_counts counts;
};

// The one pass: the bitmap's blocks of rows from its end, each folded into the
// next bytes of packed and listed from those same bytes into listing, so both
// are written in order. Zero bytes stand for rows that could not be read.
void convert_rows(file& bitmap, file& packed, file& listing, bitmap_seen& seen)
{
    const std::int64_t rows = bitmap.fd < 0 ? 0 : whole_rows(bitmap.size);
    const std::int64_t block = std::clamp<std::int64_t>(rows, 1, block_rows);
    const std::size_t head = static_cast<std::size_t>(std::min(bitmap.size, pixel_data_offset));
    // A bitmap of one block comes in one read, its header with it.
    const bool one_read = rows <= block;
    auto in = buffer_for(bitmap, pixel_data_offset + block * row_bytes);
    auto bytes = buffer_for(packed, block);
    auto text = buffer_for(listing, static_cast<std::int64_t>(listing_max(static_cast<std::size_t>(block))));
    if (!in || !bytes || !text)
        return;
    const std::size_t got = read_bytes(bitmap, 0, in.get(), head + (one_read ? static_cast<std::size_t>(rows * row_bytes) : 0));
    seen.head_size = std::min(got, head);
    std::memcpy(seen.head, in.get(), seen.head_size);
    seen.counts.width = counted_width(seen.head, seen.head_size);
    for (std::int64_t done = 0; done < rows;) {
        const std::int64_t n = std::min(block, rows - done);
        const unsigned char* row = in.get() + (one_read ? head : 0);
        const std::size_t read = one_read ? (got - seen.head_size) / row_bytes
                                          : read_bytes(bitmap, pixel_data_offset + (rows - done - n) * row_bytes, in.get(),
                                                       static_cast<std::size_t>(n * row_bytes)) / row_bytes;
        const auto lost = static_cast<std::size_t>(n) - read;
        std::memset(bytes.get(), 0, lost);
        fold_rows(row, read, bytes.get() + lost);
        count_pixels(row, read, seen.counts);
        write_bytes(packed, bytes.get(), static_cast<std::size_t>(n));
        const bool first = done == 0;
        done += n;
        write_bytes(listing, text.get(), list_block(bytes.get(), static_cast<std::size_t>(n), first, done == rows,
                                                   reinterpret_cast<char*>(text.get())));
    }
}

// Prints the warnings about what the conversion saw of the bitmap, in one
// write, and returns how many. The picture is judged only when every row was read.
int warn_about(const file& bitmap, const bitmap_seen& seen)
{
    if (bitmap.fd < 0 || seen.head_size < static_cast<std::size_t>(std::min(bitmap.size, pixel_data_offset)))
        return 0;
    std::string text;
    const std::vector<warning> found = describe_bitmap(seen.head, seen.head_size, bitmap.size, seen.counts, !bitmap.failed);
    for (const warning& w : found)
        text += message(bitmap.name, "warning", w.text) + (w.hint.empty() ? "" : message(bitmap.name, "hint", w.hint));
    print(text);
    return static_cast<int>(found.size());
}

// The preview of the rows bitmap had at its conversion, top row (the file's
// last) first, each folded anew, so that every byte stands beside its own row.
void write_preview(file& bitmap, file& out)
{
    const std::int64_t rows = whole_rows(bitmap.size);
    const std::int64_t block = std::clamp<std::int64_t>(rows, 1, preview_rows);
    const auto in = buffer_for(bitmap, block * row_bytes);
    const auto text = buffer_for(out, block * static_cast<std::int64_t>(preview_line_max));
    for (std::int64_t done = 0; in && text && done < rows && !out.failed;) {
        const std::int64_t n = std::min(rows - done, block);
        const auto want = static_cast<std::size_t>(n * row_bytes);
        if (read_bytes(bitmap, pixel_data_offset + (rows - done - n) * row_bytes, in.get(), want) < want)
            return;
        std::size_t used = 0;
        for (std::int64_t j = n - 1; j >= 0; --j)
            used += preview_line(in.get() + j * row_bytes, reinterpret_cast<char*>(text.get()) + used);
        write_bytes(out, text.get(), used);
        done += n;
    }
}

std::string beside(const std::string& name, const char* ending) { return name.substr(0, name.size() - 4) + ending; }

struct options {
    bool help = false, version = false, preview = false, strict = false, usage_error = false;
    std::vector<std::string> names;
};

options parse(int argc, char** argv)
{
    options o;
    bool more_options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string end = a.substr(a.size() < 4 ? 0 : a.size() - 4);
        std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return c | 0x20; });
        if (more_options && a == "--")
            more_options = false;
        else if (more_options && (a == "--help" || a == "-h"))
            o.help = true;
        else if (more_options && (a == "--version" || a == "--preview" || a == "--strict"))
            (a == "--version" ? o.version : a == "--preview" ? o.preview : o.strict) = true;
        else if ((more_options && a.starts_with("-")) || end != ".bmp") {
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
    else
        for (fd = 0; fd <= 2; ++fd)
            if (fcntl(fd, F_GETFD) == -1)
                _exit(1);  // nowhere to say so, and no file may land on a standard stream
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#else
    // One line end, "\n", for all that bmplist prints, on every platform.
    _setmode(1, _O_BINARY);
#endif
}

// Converts one bitmap and, when preview is, previews it on out after every step succeeded.
bool convert(const std::string& name, const std::vector<held>& inputs, std::vector<held>& outputs, bool preview,
             const std::string& header, file& out, int& warnings)
{
    file bitmap{name}, packed{beside(name, ".out")}, listing{beside(name, ".txt")};
    open_input(bitmap);
    open_output(packed, inputs, outputs);
    open_output(listing, inputs, outputs);
    bitmap_seen seen;
    convert_rows(bitmap, packed, listing, seen);
    warnings += warn_about(bitmap, seen);
    bool ok = close_file(packed);
    ok &= close_file(listing);
    if (preview && ok && bitmap.fd >= 0 && !bitmap.failed) {
        write_bytes(out, header.data(), header.size());
        write_preview(bitmap, out);
    }
    return close_file(bitmap) && ok;
}

} // namespace

int main(int argc, char** argv)
{
    prepare_process();
    // A run replaces files: neither a mistyped option nor --help may start one.
    options o = parse(argc, argv);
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
        // Only a missing input can be created, so only its place matters.
        std::vector<held> inputs, outputs;
        for (const std::string& name : o.names) {
            const identity id = identity_by_name(name);
            inputs.push_back({name, id.known ? "" : place_of(name), id});
        }
        // Standard output and error are held against every file of the run before anything is written.
        const auto run_file = [&o](int fd) {
            file_status st{};
            const identity id = status_of(fd, st) == 0 && S_ISREG(st.st_mode) ? identity_of(fd, st) : identity{};
            for (std::size_t i = 0; i < o.names.size() && id.known; ++i)
                for (const std::string& f : {o.names[i], beside(o.names[i], ".out"), beside(o.names[i], ".txt")})
                    if (same_file(id, identity_by_name(f)))
                        return f;
            return std::string();
        };
        // Messages into one of the files would change it: they go nowhere, and the run fails.
        if (!run_file(2).empty()) {
            ok = false;
            (void)!std::freopen(null_device, "w", stderr);  // where it cannot, there is nowhere to say so
        }
        if (const std::string f = o.preview ? run_file(1) : ""; !f.empty()) {
            fail(out, ("it is the same file as " + shown(f)).c_str(), "");
            o.preview = false;
        }
        for (std::size_t i = 0; i < o.names.size(); ++i) {
            // Several previews are told apart as head tells files apart.
            const std::string header = o.names.size() == 1 ? "" : (i == 0 ? "==> " : "\n==> ") + shown(o.names[i]) + " <==\n";
            ok &= convert(o.names[i], inputs, outputs, o.preview, header, out, warnings);
        }
    } catch (const std::bad_alloc&) {
        // Buffers say so themselves; this is for the little memory a name or a message takes.
        print("bmplist: cannot allocate memory\n");
        ok = false;
    }
    // A reader of the preview that left is no failure: the files are complete.
    ok &= !out.failed || out.reader_left;
    return ok && (!o.strict || warnings == 0) ? 0 : 1;
}
