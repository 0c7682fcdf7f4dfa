// The run's files of files.h on the calls of os.h.
#include "files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace bmplist {

namespace {

std::string reason_of(int error) { return std::strerror(error != 0 ? error : EIO); }

// Fails f and closes what it opened, which it may not use.
void refuse(file& f, const char* what, const std::string& reason)
{
    fail(f, what, reason);
    close_file(f);
}

} // namespace

std::string shown(const std::string& name, const std::string& plain)
{
    const auto at = [&name](std::size_t i) { return i < name.size() ? static_cast<unsigned char>(name[i]) : 0u; };
    std::string q;
    bool quoted = false;
    // The length of the valid UTF-8 sequence at i (C2's sequences 80 to 9f, the C1 controls, not counted), or 0.
    const auto sequence = [&at](std::size_t i) -> std::size_t {
        const unsigned c = at(i), n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        const unsigned low = c == 0xC2 ? 0xA0 : c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        bool valid = n > 0 && at(i + 1) >= low && at(i + 1) <= high;
        for (std::size_t k = 2; k < n; ++k)
            valid = valid && (at(i + k) & 0xC0) == 0x80;
        return valid ? n : 0;
    };
    // ends: where the valid sequence that byte i is in ends; a C1 byte outside one is a control.
    for (std::size_t i = 0, ends = 0; i < name.size(); ++i) {
        const unsigned c = at(i);
        ends = i >= ends ? i + sequence(i) : ends;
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

void fail(file& f, const char* what, const std::string& reason)
{
    if (!f.failed)
        print(message(f.name, what, reason));
    f.failed = true;
}

bool close_file(file& f)
{
    if (f.fd < 0)
        return false;
    if (close_fd(f.fd) != 0)
        fail(f, "cannot close", reason_of(errno));
    f.fd = -1;
    return !f.failed;
}

std::string name_key(const std::string& name)
{
    std::string key = name.substr(name.find_last_of(path_separators) + 1);
    for (char& c : key)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return key;
}

std::size_t ending_size(const std::string& name, bool pictures_only)
{
    // Pictures' endings, and .bmp last.
    constexpr const char* endings[] = {".png", ".gif", ".jpg", ".jpeg", ".tga", ".pbm", ".pgm", ".ppm", ".pnm", ".bmp"};
    for (const char* e : endings) {
        const std::size_t n = std::strlen(e);
        if (name.size() < n || (pictures_only && e == endings[std::size(endings) - 1]))
            continue;
        bool same = true;
        for (std::size_t i = 0; i < n; ++i)
            same = same && (name[name.size() - n + i] | (i > 0 ? 0x20 : 0)) == e[i];
        if (same)
            return n;
    }
    return 0;
}

std::string beside(const std::string& name, const char* ending) { return name.substr(0, name.size() - ending_size(name, false)) + ending; }

bool open_input(file& f, run_files& run)
{
    f.fd = open_name(f.name, O_RDONLY);
    file_status st{};
    const int error = f.fd < 0 ? errno : status_of(f.fd, st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    // (a socket's open fails with ENXIO)
    const bool regular = error == 0 ? S_ISREG(st.st_mode) : error != ENXIO;
    // (Windows takes no * or ? in a name: a pattern the shell passed on as it stands)
    f.missing = error == ENOENT || error == EINVAL;
    f.id = error == 0 ? identity_of(f.fd, st) : identity{};
    const auto held = f.id.known ? run.held.emplace(f.id, f.name).first : run.held.end();
    const std::string output = held != run.held.end() && ending_size(held->second, false) == 0 ? held->second : "";
    if (error != 0 || !regular || !output.empty())
        refuse(f, "cannot open for reading",
               !output.empty() ? "it is the same file as " + shown(output) : regular ? reason_of(error) : "not a regular file");
    f.size = f.fd < 0 ? 0 : static_cast<std::int64_t>(st.st_size);
    if (f.fd >= 0)
        f.marks = marks_of(f.fd, st);
    return regular && output.empty();
}

void check_unchanged(file& f)
{
    file_status st{};
    if (f.fd >= 0 && !f.failed && (status_of(f.fd, st) != 0 || !(marks_of(f.fd, st) == f.marks)))
        fail(f, "changed while it was read", "");
}

void open_output(file& f, run_files& run, bool create)
{
    const char* what = "cannot open for writing";
    int error = 0;
    for (int tries = 0; tries < 2 && f.fd < 0; ++tries) {
        if ((f.fd = open_name(f.name, O_WRONLY)) >= 0 || ((error = errno) != ENOENT && (create || error != EINVAL)))
            break;
        if (!create)
            return;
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
        // A file system that folds case may give each spelling of a name its own inode number: there a file of the
        // same size and times on the same volume, by a name that folds alike, is the same file.
        const file_marks marks = marks_of(f.fd, st);
        const auto is = [&f, &marks](const std::string& other) {
            file_marks m;
            const identity id = identity_by_name(other, &m);
            return id == f.id || (id.known && id.volume == f.id.volume && m == marks);
        };
        // Only an input whose links end at this output's name can be it: so a name costs the same among many.
        // Where links cannot be read, every dangling input is kept under "" and may be any output.
        const std::string ends[] = {name_key(f.name), ""};
        for (std::size_t k = 0; k < (links_readable ? 1u : 2u); ++k)
            for (auto [it, end] = run.dangling.equal_range(ends[k]); created && same.empty() && it != end; ++it)
                if (is(it->second))
                    same = it->second;
        // Before an existing output is emptied or written: the inputs its links may end at, as they are now.
        for (auto [it, end] = created || !same.empty() ? std::pair{run.inputs.end(), run.inputs.end()}
                                                       : run.inputs.equal_range(name_key(end_of_links(f.name)));
             same.empty() && it != end; ++it)
            if (is(it->second))
                same = it->second;
        if (!same.empty()) {
            refuse(f, what, same == f.name ? std::string("an earlier name of the run writes it too") : "it is the same file as " + shown(same));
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
    if (f.bytes != nullptr && !f.failed) {
        const std::size_t got = at >= f.size ? 0 : std::min(n, static_cast<std::size_t>(f.size - at));
        std::memcpy(p, f.bytes + at, got);
        return got;
    }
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

std::string stream_file(int fd, const std::vector<std::string>& names, bool c_out)
{
    file_status st{};
    const identity id = status_of(fd, st) == 0 && !S_ISCHR(st.st_mode) ? identity_of(fd, st) : identity{};
    const char* const endings[] = {"", ".out", ".txt", ".h"};
    for (std::size_t i = 0; i < names.size() && id.known; ++i)
        for (std::size_t k = 0; k < std::size(endings) - (c_out ? 0 : 1); ++k) {
            const std::string f = k == 0 ? names[i] : beside(names[i], endings[k]);
            const identity other = identity_by_name(f);
            if (other.known && other.index[0] == id.index[0] && other.index[1] == id.index[1] &&
                (other.volume == id.volume || (stream_volume_unknown && id.volume == 0)))
                return f;
        }
    return "";
}

} // namespace bmplist
