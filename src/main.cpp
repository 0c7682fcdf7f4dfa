// bmplist: converts each NAME.bmp given (display.bmp when none is) into NAME.out,
// its row bytes top row first, and NAME.txt, their listing. Every failure is
// reported and makes the exit status 1, but never stops the run: each step,
// and each name, still does what it can.
#include "bmplist.h"
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace bmplist;

const char usage[] =
    "usage: bmplist [--preview] [--strict] [--] [NAME.bmp ...]\n"
    "       bmplist --help | -h | --version\n"
    "\n"
    "Converts each NAME.bmp, a one-bit BMP 32 pixels wide with a 62-byte header,\n"
    "into NAME.out beside it (one byte a pixel row, top row first) and NAME.txt\n"
    "(the bytes as one line of $<hex>, entries ended by CR LF), replacing both.\n"
    "With no name it converts display.bmp in the working directory. It reads no\n"
    "settings.\n"
    "\n"
    "  --preview  then print each row's 32 pixels beside the bits of its byte\n"
    "  --strict   make every warning exit status 1 (the files are the same)\n"
    "\n"
    "A header or picture that would not show on the display gets a warning and a\n"
    "hint; any failure a message and exit status 1; a usage error exit status 2,\n"
    "with no file touched.\n"
    "\n"
    "More in the manual page (man bmplist) and in the README: README.md in the\n"
    "source and in /usr/share/doc/bmplist, README-windows.txt beside bmplist.exe.\n";

// Bitmap rows a block; the listing's and the preview's blocks in bytes of display.out.
constexpr std::int64_t convert_block = std::int64_t{1} << 16;
constexpr std::int64_t listing_block = std::int64_t{1} << 16;
constexpr std::int64_t preview_block = std::int64_t{1} << 12;

struct options {
    bool help = false;
    bool version = false;
    bool preview = false;
    bool strict = false;
    bool usage_error = false;
    std::vector<std::string> names;
};

bool ends_in_bmp(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return c | 0x20; });
    return end == ".bmp";
}

options parse(int argc, char** argv)
{
    options o;
    bool more_options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (more_options && a == "--")
            more_options = false;
        else if (more_options && (a == "--help" || a == "-h"))
            o.help = true;
        else if (more_options && a == "--version")
            o.version = true;
        else if (more_options && a == "--preview")
            o.preview = true;
        else if (more_options && a == "--strict")
            o.strict = true;
        else if (more_options && a.starts_with("-")) {
            std::fprintf(stderr, "bmplist: unknown argument '%s' (see bmplist --help)\n", a.c_str());
            o.usage_error = true;
        } else if (!ends_in_bmp(a)) {
            std::fprintf(stderr, "bmplist: '%s' does not end in .bmp (see bmplist --help)\n", a.c_str());
            o.usage_error = true;
        } else
            o.names.push_back(a);
    }
    return o;
}

// A buffer of size bytes for the work on f, or none, failing f, where memory ran out.
std::unique_ptr<unsigned char[]> buffer_for(open_file& f, std::int64_t size)
{
    std::unique_ptr<unsigned char[]> b(new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]);
    if (!b)
        fail(f, "cannot allocate a buffer", ENOMEM);
    return b;
}

// What stage 1 saw of the bitmap besides its rows: its first bytes, for the
// header warning, and the counts over its whole rows, for the picture warnings.
struct bitmap_seen {
    unsigned char head[pixel_data_offset] = {};
    std::size_t head_size = 0;
    picture_counts counts;
};

// Runs part(0) here and, for a large job, part(1) meanwhile on a second thread,
// on copies of the files that hold its messages until the files take its
// failures after part(0)'s; where no thread can be had, part(1) runs here
// after part(0). The second thread takes a third off the time of a 512 MiB
// bitmap (docs/maintainers.md).
template <class Part>
void in_halves(bool large, open_file& a, open_file& b, Part part)
{
    if (!large || !positioned_io_in_parallel) {
        part(0, a, b);
        if (large)
            part(1, a, b);
        return;
    }
    open_file a2, b2;
    std::future<void> second;
    try {
        a2 = a;
        b2 = b;
        a2.hold_messages = b2.hold_messages = true;
        second = std::async(std::launch::async, [&] { part(1, a2, b2); });
    } catch (const std::exception&) {
        // No memory or no thread for it: the second half runs here, after the first.
    }
    part(0, a, b);
    if (!second.valid()) {
        part(1, a, b);
        return;
    }
    second.get();
    take_failure(a, a2);
    take_failure(b, b2);
}

// Rows [from, to) of the bitmap's rows, folded, at their places in packed, a
// block at a time; from row 0, its header comes with its first rows, in one read.
void convert_part(open_file& bitmap, open_file& packed, std::int64_t from, std::int64_t to, bitmap_seen& seen)
{
    const std::int64_t rows = whole_rows(bitmap.size);
    const std::int64_t head = from == 0 ? std::min(bitmap.size, pixel_data_offset) : 0;
    const std::int64_t block = std::min(to - from, convert_block);
    const auto in = buffer_for(bitmap, head + block * row_bytes);
    const auto out = buffer_for(packed, block);
    if (!in || !out)
        return;
    for (std::int64_t done = from;;) {
        const std::int64_t at = done == 0 ? 0 : pixel_data_offset + done * row_bytes;
        const std::size_t want = static_cast<std::size_t>((done == 0 ? head : 0) + std::min(to - done, block) * row_bytes);
        std::size_t got = read_at(bitmap, at, in.get(), want);
        const unsigned char* row = in.get();
        if (done == 0) {
            seen.head_size = std::min(got, static_cast<std::size_t>(head));
            std::memcpy(seen.head, in.get(), seen.head_size);
            seen.counts.width = counted_width(seen.head, seen.head_size);
            row += seen.head_size;
            got -= seen.head_size;
        }
        const auto n = static_cast<std::size_t>(got / row_bytes);
        fold_rows(row, n, out.get());
        count_pixels(row, n, seen.counts);
        write_at(packed, rows - done - static_cast<std::int64_t>(n), out.get(), n);
        done += static_cast<std::int64_t>(n);
        if (bitmap.failed || done == to)
            break;
    }
}

// Stage 1: every whole row of bitmap, folded, at its place in the empty packed;
// the rows read last go first.
void convert_rows(open_file& bitmap, open_file& packed, bitmap_seen& seen)
{
    const std::int64_t rows = whole_rows(bitmap.size);
    if (bitmap.fd < 0 || bitmap.size == 0)
        return;
    const bool large = rows >= 4 * convert_block;
    bitmap_seen second;
    if (large) {
        // The second half counts its pixels within the width of the header, which it does not read.
        unsigned char head[pixel_data_offset];
        second.counts.width = counted_width(head, read_at(bitmap, 0, head, sizeof head));
    }
    const std::int64_t half = large ? rows / 2 : rows;
    in_halves(large, bitmap, packed, [&](int k, open_file& b, open_file& p) {
        if (k == 0)
            convert_part(b, p, 0, half, seen);
        else
            convert_part(b, p, half, rows, second);
    });
    seen.counts.rows += second.counts.rows;
    seen.counts.set_pixels += second.counts.set_pixels;
    seen.counts.early_rows += second.counts.early_rows;
    seen.counts.blurred_rows += second.counts.blurred_rows;
    seen.counts.any_bit = seen.counts.any_bit || second.counts.any_bit;
    // The rows read are at their places; zero bytes stand for the rest.
    if (bitmap.failed)
        set_size(packed, rows);
}

// Prints the warnings about what stage 1 saw of the bitmap and returns how
// many. The picture is judged only when the header fits and every row was read.
int warn_about(const open_file& bitmap, const bitmap_seen& seen)
{
    if (bitmap.fd < 0 || seen.head_size < static_cast<std::size_t>(std::min(bitmap.size, pixel_data_offset)))
        return 0;
    const std::vector<warning> found =
        describe_bitmap(seen.head, seen.head_size, bitmap.size, seen.counts, !bitmap.failed);
    for (const warning& w : found) {
        report(bitmap.name, "warning", w.text);
        report(bitmap.name, "hint", w.hint);
    }
    return static_cast<int>(found.size());
}

// Where a part of the listing ended, and whether the line end is behind it.
struct listed {
    std::int64_t end;
    bool ended;
};

// Bytes [from, to) of packed as entries of listing from its text position at,
// a block at a time, each block's text with a "," before it but the file's
// first and CR LF behind the file's last; at any position only where the
// listing is a regular file, else where the last write ended.
listed list_part(open_file& packed, open_file& listing, std::int64_t from, std::int64_t to, std::int64_t at)
{
    const std::int64_t block = std::min(to - from, listing_block);
    const auto bytes = buffer_for(packed, block);
    const auto text = buffer_for(listing, static_cast<std::int64_t>(listing_max(static_cast<std::size_t>(block))));
    if (!bytes || !text)
        return {at, false};
    char* const t = reinterpret_cast<char*>(text.get());
    for (std::int64_t done = from; done < to && !packed.failed;) {
        const std::size_t got = read_at(packed, done, bytes.get(), static_cast<std::size_t>(std::min(to - done, block)));
        if (got == 0)
            break;
        const bool first = done == 0;
        done += static_cast<std::int64_t>(got);
        const std::size_t n = list_block(bytes.get(), got, first, done == packed.size, t);
        const char* begin = t;
        if (listing.regular)
            write_at(listing, at, begin, n);
        else
            write_all(listing, begin, n);
        at += static_cast<std::int64_t>(n);
        if (done == packed.size)
            return {at, true};
    }
    return {at, false};
}

// Returns the length of the entries of packed's first n bytes joined by ",",
// with the "," behind the last: 4 bytes an entry with its ",", 3 for one of
// one digit, less the first entry's ",".
std::int64_t text_size(open_file& packed, std::int64_t n)
{
    std::int64_t size = -1;
    const auto b = buffer_for(packed, listing_block);
    for (std::int64_t done = 0; b && done < n && !packed.failed;) {
        const std::size_t got = read_at(packed, done, b.get(), static_cast<std::size_t>(std::min(n - done, listing_block)));
        size += static_cast<std::int64_t>(4 * got) -
                std::count_if(b.get(), b.get() + got, [](unsigned char v) { return v < 16; });
        done += static_cast<std::int64_t>(got);
    }
    return size;
}

// Stage 2: every byte of packed as an entry of one line in listing, CR LF
// behind the last. A large one in two halves: the second half's text starts
// where the first's ends, which the second thread counts first.
void write_listing(open_file& packed, open_file& listing)
{
    // No more is read than the file held at its open: a device such as
    // /dev/zero in its place would never end.
    const std::int64_t size = packed.size;
    if (packed.fd < 0 || size == 0)
        return;
    const bool large = size >= 4 * listing_block && listing.regular;
    const std::int64_t half = large ? size / 2 : size;
    std::int64_t second_at = -1;
    listed parts[2] = {{0, false}, {0, false}};
    in_halves(large, packed, listing, [&](int k, open_file& p, open_file& l) {
        if (k == 0) {
            parts[0] = list_part(p, l, 0, half, 0);
            return;
        }
        second_at = text_size(p, half);
        if (!p.failed)
            parts[1] = list_part(p, l, half, size, second_at);
    });
    // A read that failed ends the data: the line end goes behind what was
    // listed, the first half's where it stopped short, or where the second
    // could not be counted.
    const listed whole = large && parts[0].end == second_at && parts[1].end > 0 ? parts[1] : parts[0];
    if (!whole.ended && whole.end > 0) {
        if (listing.regular)
            write_at(listing, whole.end, "\r\n", 2);
        else
            write_all(listing, "\r\n", 2);
        if (large)
            set_size(listing, whole.end + 2);
    }
}

// The preview of the rows bitmap had at its conversion, top row (the file's
// last) first, each folded anew, so that every byte stands beside its own row.
void write_preview(open_file& bitmap, open_file& out)
{
    const std::int64_t rows = whole_rows(bitmap.size);
    const std::int64_t block = std::min(rows, preview_block);
    if (rows == 0)
        return;
    const auto in = buffer_for(bitmap, block * row_bytes);
    const auto text = buffer_for(out, block * static_cast<std::int64_t>(preview_line_max));
    if (!in || !text)
        return;
    char* const t = reinterpret_cast<char*>(text.get());
    for (std::int64_t done = 0; done < rows && !out.failed;) {
        const std::int64_t n = std::min(rows - done, block);
        const std::int64_t first = rows - done - n;
        const auto want = static_cast<std::size_t>(n * row_bytes);
        if (read_at(bitmap, pixel_data_offset + first * row_bytes, in.get(), want) < want)
            return;
        std::size_t used = 0;
        for (std::int64_t j = n - 1; j >= 0; --j)
            used += preview_line(in.get() + j * row_bytes, t + used);
        write_all(out, t, used);
        done += n;
    }
}

// Returns name with its last four characters, ".bmp", replaced by ending.
std::string beside(const std::string& name, const char* ending) { return name.substr(0, name.size() - 4) + ending; }

struct outcome {
    bool ok = true;
    int warnings = 0;
};

// Converts one bitmap and, when asked and every step succeeded, previews it on out.
// header, where not empty, comes before the preview's lines.
outcome convert(const std::string& bitmap_name, const options& o, const std::string& header, open_file& out)
{
    open_file bitmap, packed, listing, packed_in;
    outcome r;

    // Stage 1: the bitmap's rows, folded, into NAME.out.
    open_input(bitmap, bitmap_name);
    open_output(packed, beside(bitmap_name, ".out"), {&bitmap});
    bitmap_seen seen;
    convert_rows(bitmap, packed, seen);
    r.warnings = warn_about(bitmap, seen);
    r.ok &= close_file(packed);

    // Stage 2: NAME.out, listed, into NAME.txt.
    open_input(packed_in, packed.name);
    if (!packed_in.identity.known)
        packed_in.identity = packed.identity;
    open_output(listing, beside(bitmap_name, ".txt"), {&bitmap, &packed_in});
    write_listing(packed_in, listing);
    r.ok &= close_file(packed_in);
    r.ok &= close_file(listing);

    // The preview, from the bitmap still open: only after every step succeeded,
    // and never into one of the files.
    if (o.preview && r.ok && bitmap.fd >= 0 && !bitmap.failed) {
        if (!out.identity.known)
            out.identity = regular_identity(out.fd);
        for (const open_file* f : {&bitmap, &packed, &listing})
            if (same_file(out.identity, f->identity)) {
                report(out.name, "it is the same file as " + f->name, "");
                r.ok = false;
            }
        if (r.ok) {
            write_all(out, header.data(), header.size());
            write_preview(bitmap, out);
        }
    }
    r.ok &= close_file(bitmap);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    prepare_process();
    // A run replaces files: a mistyped option must not run without it, and
    // asking for help or the version must not touch them either.
    options o = parse(argc, argv);
    if (o.usage_error)
        return 2;
    open_file out = standard_output();
    if (o.help || o.version) {
        const std::string text = o.help ? usage : "bmplist " BMPLIST_VERSION "\n";
        return write_all(out, text.data(), text.size()) || out.reader_left ? 0 : 1;
    }
    if (o.names.empty())
        o.names.emplace_back("display.bmp");
    bool ok = true;
    int warnings = 0;
    for (std::size_t i = 0; i < o.names.size(); ++i) try {
        // Several previews are told apart as head tells files apart.
        std::string header;
        if (o.names.size() > 1)
            header.append(i == 0 ? "" : "\n").append("==> ").append(o.names[i]).append(" <==\n");
        const outcome r = convert(o.names[i], o, header, out);
        ok &= r.ok;
        warnings += r.warnings;
    } catch (const std::bad_alloc&) {
        // Buffers say so themselves; this is for the little memory a message or a name takes.
        report(o.names[i], "cannot allocate a buffer", std::strerror(ENOMEM));
        ok = false;
    }
    // A reader of the preview that left is no failure: the files are complete.
    ok &= !out.failed || out.reader_left;
    return ok && (!o.strict || warnings == 0) ? 0 : 1;
}
