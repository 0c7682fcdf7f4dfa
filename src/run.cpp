// bmplist: converts display.bmp into display.out and display.txt in the
// working directory. Every failure is reported on standard error and makes the
// exit status 1, but never stops the run: each step still does what it can.
#include "bitmap_header.h"
#include "bmplist.h"

#include <sys/stat.h>

namespace {

using namespace bmplist;

enum class open_mode { read_at_end, read, write };

// The kind and size of an open file, through the 64-bit call on every platform.
#ifdef _WIN32
using file_status = struct _stat64;
int status_of(std::FILE* f, file_status& st) { return _fstat64(_fileno(f), &st); }
#else
using file_status = struct stat;
int status_of(std::FILE* f, file_status& st) { return fstat(fileno(f), &st); }
#endif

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
        error = errno;
    else if (status_of(s.file, st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;  // Linux lets a directory be opened for reading
    s.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    if (error == 0 && mode == open_mode::read_at_end) {
#ifdef _WIN32
        if (_fseeki64(s.file, 0, SEEK_END) != 0)
#else
        if (fseeko(s.file, 0, SEEK_END) != 0)
#endif
            error = errno;
    }
    if (error != 0) {
        std::fclose(s.file);
        s.file = nullptr;
        fail(s, what, error);
    }
}

// Closes s and returns whether it held its file from open to close without a failure.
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

// Reads the first bytes of the bitmap once and warns when they describe a
// layout other than the one converted; the conversion never depends on them.
void warn_about_header(run_stream& bitmap)
{
    if (bitmap.file == nullptr || bitmap.failed)
        return;
    const std::int64_t end = position(bitmap);
    unsigned char head[pixel_data_offset];
    if (end < 0 || !seek_to(bitmap, 0))
        return;
    const std::size_t got = read_bytes(bitmap, head, sizeof head);
    if (bitmap.failed || !seek_to(bitmap, end))
        return;
    char text[header_warning_size];
    if (describe_header(head, got, end, text))
        std::fprintf(stderr, "bmplist: %s: warning: %s\n", bitmap.name, text);
}

const char usage[] =
    "usage: bmplist [--help | --version]\n"
    "\n"
    "Converts display.bmp in the working directory, a one-bit BMP 32 pixels wide\n"
    "with a 62-byte header, into display.out (one byte a pixel row, top row\n"
    "first) and display.txt (the bytes as one line of $<hex>, entries ended by\n"
    "CR LF), replacing both. It takes no other arguments and reads no settings.\n"
    "A header of another layout gets a warning; any failure a message and exit\n"
    "status 1.\n"
    "\n"
    "More in the manual page, man bmplist, and in the README.\n";

// Prints text on standard output; returns the exit status, 1 if it did not all get there.
int print(const char* text)
{
    errno = 0;
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "bmplist: standard output: write error: %s\n", std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Asking for help or the version must not touch the files: a run replaces them.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return print(usage);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print("bmplist " BMPLIST_VERSION "\n");
    if (argc > 1)
        std::fprintf(stderr, "bmplist: warning: arguments ignored: bmplist always converts %s in the working "
                             "directory (see bmplist --help)\n",
                     bitmap_file_name);

    run_stream input_stream;
    run_stream packed_out;
    run_stream listing_out;
    bool ok = true;

    open_stream(input_stream, bitmap_file_name, open_mode::read_at_end);
    warn_about_header(input_stream);
    open_stream(packed_out, packed_file_name, open_mode::write);
    convert_rows(input_stream, packed_out);
    ok &= close_stream(input_stream);
    ok &= close_stream(packed_out);

    open_stream(input_stream, packed_file_name, open_mode::read);
    open_stream(listing_out, listing_file_name, open_mode::write);
    write_listing(input_stream, listing_out);
    ok &= close_stream(input_stream);
    ok &= close_stream(listing_out);

    return ok ? 0 : 1;
}
