// bmplist: converts each NAME.bmp given (display.bmp when none is) into NAME.out,
// its row bytes top row first, and NAME.txt, their listing, in one pass. Every
// failure is reported and makes the exit status 1, but never stops the run.
#include "bmplist.h"
#include "files.h"
#include "os.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace bmplist {

namespace {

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

} // namespace bmplist

#ifdef _WIN32
// The arguments in UTF-16, so that names may be in any script (the build links with -municode).
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(bmplist::utf8(argv[i]));
    return bmplist::run(args);
}
#else
int main(int argc, char** argv) { return bmplist::run({argv, argv + argc}); }
#endif
