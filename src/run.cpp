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

const char usage[] =
    "usage: bmplist [--preview] [--strict]\n"
    "       bmplist --help | -h | --version\n"
    "\n"
    "Converts display.bmp in the working directory, a one-bit BMP 32 pixels wide\n"
    "with a 62-byte header, into display.out (one byte a pixel row, top row\n"
    "first) and display.txt (the bytes as one line of $<hex>, entries ended by\n"
    "CR LF), replacing both. It reads no settings.\n"
    "\n"
    "  --preview  then print each row's 32 pixels beside the bits of its byte\n"
    "  --strict   make every warning exit status 1 (the files are the same)\n"
    "\n"
    "A header or picture that would not show on the display gets a warning and a\n"
    "hint; any failure a message and exit status 1; an unknown argument exit\n"
    "status 2, with no file touched.\n"
    "\n"
    "More in the manual page (man bmplist) and in the README: README.md in the\n"
    "source and in /usr/share/doc/bmplist, README.txt beside bmplist.exe.\n";

struct options {
    bool help = false;
    bool version = false;
    bool preview = false;
    bool strict = false;
    bool unknown = false;
};

options parse(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)
            o.help = true;
        else if (std::strcmp(a, "--version") == 0)
            o.version = true;
        else if (std::strcmp(a, "--preview") == 0)
            o.preview = true;
        else if (std::strcmp(a, "--strict") == 0)
            o.strict = true;
        else {
            std::fprintf(stderr, "bmplist: unknown argument '%s' (see bmplist --help)\n", a);
            o.unknown = true;
        }
    }
    return o;
}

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

void warn(const bitmap_warning& w)
{
    std::fprintf(stderr, "bmplist: %s: warning: %s\nbmplist: %s: hint: %s\n", bitmap_file_name, w.text,
                 bitmap_file_name, w.hint);
}

// Prints the warnings about what stage 1 saw of the bitmap; returns how many.
// The picture is judged only when the header fits and every row was read.
int warn_about_bitmap(const run_stream& bitmap, const bitmap_facts& facts)
{
    // A read that failed before the header was whole leaves nothing to judge.
    if (bitmap.file == nullptr || facts.head_size < at_most(bitmap.size, sizeof facts.head))
        return 0;
    bitmap_warning header;
    if (describe_header(facts.head, facts.head_size, bitmap.size, header)) {
        warn(header);
        return 1;
    }
    if (bitmap.failed)
        return 0;
    bitmap_warning picture[picture_warnings_max];
    const int n = describe_picture(facts, picture);
    for (int i = 0; i < n; ++i)
        warn(picture[i]);
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    // A run replaces files: a mistyped option must not run without it, and
    // asking for help or the version must not touch them either.
    const options o = parse(argc, argv);
    if (o.unknown)
        return 2;
    if (o.help)
        return print(usage);
    if (o.version)
        return print("bmplist " BMPLIST_VERSION "\n");

    // input_stream holds display.bmp in stage 1 and display.out in stage 2.
    run_stream input_stream;
    run_stream packed_out;
    run_stream listing_out;
    bool ok = true;
    int warnings = 0;

    // Stage 1: the bitmap's rows, folded, into display.out.
    open_for_reading(input_stream, bitmap_file_name);
    const kept_file bitmap = input_file(input_stream, bitmap_file_name);
    open_for_writing(packed_out, packed_file_name, {bitmap});
    bitmap_facts facts;
    convert_rows(input_stream, packed_out, facts);
    warnings += warn_about_bitmap(input_stream, facts);
    ok &= close_stream(input_stream);
    ok &= close_stream(packed_out);

    // Stage 2: display.out, listed, into display.txt.
    open_for_reading(input_stream, packed_file_name);
    const kept_file packed = input_file(input_stream.identity.known ? input_stream : packed_out, packed_file_name);
    open_for_writing(listing_out, listing_file_name, {bitmap, packed});
    write_listing(input_stream, listing_out);
    ok &= close_stream(input_stream);
    ok &= close_stream(listing_out);

    // The preview: both files read once more, only when every step succeeded.
    if (o.preview && ok) {
        run_stream bitmap_in;
        run_stream packed_in;
        run_stream preview_out = standard_output();
        open_for_reading(bitmap_in, bitmap_file_name);
        open_for_reading(packed_in, packed_file_name);
        write_preview(bitmap_in, packed_in, preview_out);
        ok &= close_stream(bitmap_in);
        ok &= close_stream(packed_in);
        ok &= close_stream(preview_out);
    }

    return ok && (!o.strict || warnings == 0) ? 0 : 1;
}
