// bmplist: converts display.bmp into display.out and display.txt in the
// working directory. Every failure is reported on standard error and makes the
// exit status 1, but never stops the run: each step still does what it can.
#include "bitmap_header.h"
#include "bmplist.h"
#include "stream.h"

#include <cerrno>
#include <cstring>

namespace {

using namespace bmplist;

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
    "More in the manual page (man bmplist) and in the README: README.md in the\n"
    "source and in /usr/share/doc/bmplist, README.txt beside bmplist.exe.\n";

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

    // Stage 1: the bitmap's rows, folded, into display.out.
    open_stream(input_stream, bitmap_file_name, open_mode::read_at_end);
    warn_about_header(input_stream);
    open_stream(packed_out, packed_file_name, open_mode::write);
    convert_rows(input_stream, packed_out);
    ok &= close_stream(input_stream);
    ok &= close_stream(packed_out);

    // Stage 2: display.out, listed, into display.txt.
    open_stream(input_stream, packed_file_name, open_mode::read);
    open_stream(listing_out, listing_file_name, open_mode::write);
    write_listing(input_stream, listing_out);
    ok &= close_stream(input_stream);
    ok &= close_stream(listing_out);

    return ok ? 0 : 1;
}
