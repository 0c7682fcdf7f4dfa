// bmplist: converts each NAME.bmp given (display.bmp when none is) into NAME.out,
// its row bytes top row first, and NAME.txt, their listing, in one pass. Every
// failure is reported and makes the exit status 1, but never stops the run.
#include "bmplist.h"
#include "decode.h"
#include "files.h"
#include "os.h"
#include "picture.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace bmplist {

namespace {

const char usage[] =
    "usage: bmplist [OPTION ...] [--] [NAME.bmp | PICTURE ...]\n"
    "       bmplist --help | -h | --version\n"
    "\n"
    "Converts each NAME.bmp (display.bmp when none is named), a one-bit BMP 1 to 32\n"
    "pixels wide with a 62-byte header, into NAME.out beside it (one byte a row,\n"
    "top row first) and NAME.txt (the bytes as one line of $<hex>, ended by CR LF),\n"
    "replacing both. A PICTURE (.png .gif .jpg .jpeg .tga .pbm .pgm .ppm .pnm),\n"
    "8 pixels wide as the display shows it, is made one bit (lit where darker than\n"
    "the threshold) and laid out for the display first. It reads no settings and\n"
    "writes over none of its inputs.\n"
    "\n"
    "  --preview          also print each row's 32 pixels beside the bits of its byte\n"
    "  --strict           make every warning exit status 1 (the files are the same)\n"
    "  --allow KIND       neither print nor count warnings of KIND (the [kind] that\n"
    "                     ends their line); repeatable\n"
    "  --c                also write NAME.h, the bytes as a C array\n"
    "Pictures (and with --as-picture, each NAME.bmp too):\n"
    "  --as-picture       take each NAME.bmp as a picture\n"
    "  --threshold N      lit where the grey is below N, 1 to 255 (128)\n"
    "  --invert           lit where lighter instead\n"
    "  --background RRGGBB  what transparent pixels are flattened onto (ffffff)\n"
    "  --fit ROWS         scale to fit 8 columns by ROWS rows, keeping proportions\n"
    "  --rotate DEGREES   turn clockwise by 90, 180 or 270\n"
    "  --flip-h, --flip-v flip the picture turned, left to right or top to bottom\n"
    "  --columns-from N   keep the 8 columns from column N of a wider picture\n"
    "  --placement layout|drawn  lay 8 columns out for the display (layout), or\n"
    "                     take 32 columns as drawn\n"
    "\n"
    "What would not show as drawn gets a warning and a hint; a failure, a message\n"
    "and exit status 1; a usage error, exit status 2 with no file touched.\n";

// Where --help sends the user for more: the build's phrase, or else the README
// installed beside the program (BMPLIST_DOCS_INSTALLED from its folder) where
// there is one, and the source tree's where not, as in the build tree.
std::string more_docs()
{
#ifdef BMPLIST_DOCS
    return BMPLIST_DOCS;
#else
    std::string folder = program_folder(), rest = BMPLIST_DOCS_INSTALLED;
    for (; !folder.empty() && rest.starts_with("../"); rest.erase(0, 3))
        folder.erase(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
    const std::string installed = folder + "/" + rest;
    return "the README (" + (!folder.empty() && identity_by_name(installed).known ? installed : BMPLIST_DOCS_SOURCE) + ")";
#endif
}

// Rows a block: with 64 Ki (256 KiB read) 512 MiB took 0.45 s, with 16 Ki 0.55 s, with 256 Ki (four times
// the memory) 0.44 s. The preview of 64 MiB took 0.36 s with 1, 4 or 16 Ki lines a write.
constexpr std::int64_t block_rows = std::int64_t{1} << 16;
constexpr std::int64_t preview_rows = std::int64_t{1} << 12;


// The hint of a picture's warning of hint_kind h, in the options that fix it as o stands.
std::string picture_hint(hint_kind h, const picture_options& o)
{
    const std::string invert = o.invert ? "leave out --invert" : "add --invert";
    switch (h) {
    case hint_kind::invert:
        return "for a drawing " + std::string(o.invert ? "dark on light " : "light on dark ") + invert +
               ", or where it is meant to be mostly lit, --allow mostly-set";
    case hint_kind::check_colours:
        return "a pixel is lit where " + std::string(o.invert ? "lighter" : "darker") + " than the threshold (" +
               std::to_string(o.threshold) + "): " + (o.invert ? "lower" : "raise") + " it with --threshold N, or " + invert;
    case hint_kind::lay_out_narrow:
    case hint_kind::draw_in_layout:
        return "draw the display's 8 columns in pixels 6, 7 and 26 to 31, or give an 8-column drawing --placement layout";
    default:
        return "";
    }
}

// The one pass: blocks of rows from the bitmap's end, folded into packed, listed
// from those bytes into listing (and where asked into header as C) and previewed
// while no step failed, zero bytes for rows not read; then its warnings, found's
// first, but those of the kinds allowed, in one write, and returns how many.
int convert_rows(file& bitmap, file& packed, file& listing, file* header, file* preview, std::vector<warning> found,
                 unsigned allowed, const picture_options* picture)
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
    auto c_text = header ? buffer_for(*header, static_cast<std::int64_t>(c_max(static_cast<std::size_t>(block)))) : nullptr;
    if (!in || !bytes || !text || (header && !c_text))
        return 0;
    if (header) {
        const std::string stem = beside(bitmap.name, "");
        const std::string head = c_head(c_name(stem.substr(stem.find_last_of(path_separators) + 1)), rows);
        write_bytes(*header, head.data(), head.size());
    }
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
        if (header)
            write_bytes(*header, c_text.get(), c_block(bytes.get(), static_cast<std::size_t>(n), static_cast<std::size_t>(done - n),
                                                      done == rows, reinterpret_cast<char*>(c_text.get())));
        const bool previewed = lines && !preview->failed && !bitmap.failed && !packed.failed && !listing.failed;
        for (std::int64_t j = n; previewed && j > 0 && !preview->failed;) {
            std::size_t used = 0;
            for (const std::int64_t stop = std::max<std::int64_t>(0, j - lines_max); j > stop; --j)
                used += preview_line(row + (j - 1) * row_bytes, reinterpret_cast<char*>(lines.get()) + used);
            write_bytes(*preview, lines.get(), used);
        }
    }
    if (bitmap.bytes == nullptr)
        check_unchanged(bitmap);
    if (header && rows == 0)
        write_bytes(*header, c_text.get(), c_block(bytes.get(), 0, 0, true, reinterpret_cast<char*>(c_text.get())));
    if (bitmap.fd < 0 || seen_size < head)
        return 0;
    std::string said;
    for (warning& w : describe_bitmap(seen, seen_size, bitmap.size, counts, !bitmap.failed))
        found.push_back(std::move(w));
    settle_warnings(found, allowed);
    for (warning& w : found)
        w.hint = picture && w.hint_id != hint_kind::fit_to_display ? picture_hint(w.hint_id, *picture) : w.hint;
    for (const warning& w : found)
        said += message(bitmap.name, "warning", w.text + " [" + kind_names[static_cast<int>(w.kind)] + "]") +
                (w.repeated ? "" : message(bitmap.name, "hint", w.hint));
    print(said);
    return static_cast<int>(found.size());
}

struct options {
    bool help = false, version = false, preview = false, strict = false, usage_error = false, c_out = false;
    bool as_picture = false;
    unsigned allowed = 0;
    picture_options picture;
    std::string picture_option;  // the first picture option given
    std::string errors;          // the usage errors' messages
    std::vector<std::string> names;
};

// Returns the number s spells in decimal, where it is one from low to high, else -1.
std::int64_t number_in(const std::string& s, std::int64_t low, std::int64_t high)
{
    std::int64_t n = 0;
    for (const char c : s)
        n = c < '0' || c > '9' || n > high ? high + 1 : 10 * n + (c - '0');
    return s.empty() || n < low || n > high ? -1 : n;
}

// Returns whether value (of option key) was taken into o: false for a value it does not take.
bool take_value(options& o, const std::string& key, const std::string& value)
{
    picture_options& p = o.picture;
    std::int64_t n = -1;
    if (const unsigned kinds = kinds_named(value); key == "--allow")
        return o.allowed |= kinds, kinds != 0;
    if (key == "--threshold" && (n = number_in(value, 1, 255)) > 0)
        return p.threshold = static_cast<int>(n), true;
    if (key == "--fit" && (n = number_in(value, 1, max_picture_rows)) > 0)
        return p.fit = true, p.fit_rows = n, true;
    if (key == "--rotate" && (n = number_in(value, 0, 270)) >= 0 && n % 90 == 0)
        return p.rotate = static_cast<int>(n), true;
    if (key == "--columns-from" && (n = number_in(value, 0, max_picture_pixels)) >= 0)
        return p.columns_from = n, p.window_chosen = true, true;
    if (key == "--placement" && (value == "layout" || value == "drawn"))
        return p.layout = value == "layout", true;
    if (key == "--background" && value.size() == 6 && value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        for (int c = 0; c < 3; ++c)
            p.background[c] = static_cast<std::uint8_t>(std::stoi(value.substr(2 * c, 2), nullptr, 16));
        return true;
    }
    return false;
}

// What each option that takes a value takes, for its usage error.
constexpr const char* value_options[][2] = {
    {"--allow", "a warning's kind: header, mostly-set, early-columns, past-width, not-as-drawn, none-set, columns-cut or rows-cut"},
    {"--threshold", "a number from 1 to 255"}, {"--fit", "a number of rows from 1 to 65535"},
    {"--rotate", "0, 90, 180 or 270"}, {"--columns-from", "a column from 0"}, {"--placement", "layout or drawn"},
    {"--background", "a colour as six hex digits, RRGGBB"}};

options parse(const std::vector<std::string>& args)
{
    options o;
    bool more_options = true;
    const auto usage_error = [&o](const std::string& text) {
        o.errors += "bmplist: " + text + " (see bmplist --help)\n";
        o.usage_error = true;
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::size_t equals = a.starts_with("--") ? a.find('=') : std::string::npos;
        const std::string key = a.substr(0, equals);
        const auto takes = std::find_if(std::begin(value_options), std::end(value_options), [&key](const auto& v) { return key == v[0]; });
        if (more_options && a == "--")
            more_options = false;
        else if (more_options && (a == "--help" || a == "-h"))
            o.help = true;
        else if (more_options && (a == "--version" || a == "--preview" || a == "--strict" || a == "--c"))
            (a == "--version" ? o.version : a == "--preview" ? o.preview : a == "--strict" ? o.strict : o.c_out) = true;
        else if (more_options && (a == "--as-picture" || a == "--invert" || a == "--flip-h" || a == "--flip-v")) {
            (a == "--as-picture" ? o.as_picture : a == "--invert" ? o.picture.invert : a == "--flip-h" ? o.picture.flip_h : o.picture.flip_v) = true;
            o.picture_option = o.picture_option.empty() && a != "--as-picture" ? a : o.picture_option;
        } else if (more_options && takes != std::end(value_options)) {
            if (equals == std::string::npos && i + 1 == args.size())
                usage_error(key + " takes " + (*takes)[1]);
            else if (const std::string value = equals == std::string::npos ? args[++i] : a.substr(equals + 1); !take_value(o, key, value))
                usage_error(key + " takes " + (*takes)[1] + ", not " + shown(value, "'"));
            else if (key != "--allow" && o.picture_option.empty())
                o.picture_option = key;
        } else if (more_options && a.starts_with("-"))
            usage_error("unknown argument " + shown(a, "'"));
        else if (ending_size(a, false) == 0)
            usage_error(shown(a, "'") + " does not end in .bmp or a picture's ending (.png, .gif, .jpg, .jpeg, .tga, .pbm, .pgm, .ppm, .pnm)");
        else
            o.names.push_back(a);
    }
    const bool any_picture = o.as_picture || std::any_of(o.names.begin(), o.names.end(), [](const std::string& n) { return ending_size(n, true) > 0; });
    if (!o.usage_error && !o.picture_option.empty() && !any_picture)
        usage_error(o.picture_option + " is for pictures, and no name is one: a NAME.bmp is taken as a picture with --as-picture");
    return o;
}

// Reads the picture f and returns the bitmap the conversion reads of it, with
// the picture's own warnings in found, or nothing, and f failed, where it cannot.
std::vector<unsigned char> picture_bitmap(file& f, const picture_options& o, std::vector<warning>& found)
{
    // No picture within the limits comes near; stb_image takes sizes as int.
    constexpr std::int64_t most = std::int64_t{1} << 30;
    if (f.size > most) {
        fail(f, "cannot read the picture", std::to_string(f.size) + " bytes, more than the 1 GiB a picture file may have");
        return {};
    }
    auto in = buffer_for(f, f.size);
    rgba_picture p;
    if (!in || read_bytes(f, 0, in.get(), static_cast<std::size_t>(f.size)) != static_cast<std::size_t>(f.size))
        return {};
    check_unchanged(f);
    if (f.failed)
        return {};
    if (const std::string why = decode_picture(in.get(), static_cast<std::size_t>(f.size), o.rotate % 180 != 0, p); !why.empty()) {
        fail(f, "cannot read the picture", why);
        return {};
    }
    const picture_plan plan = plan_picture(p.width, p.height, o);
    found = plan.warnings;
    std::vector<unsigned char> rows(static_cast<std::size_t>(row_bytes * plan.rows)), bitmap(rows.size() + pixel_data_offset);
    picture_rows(p.pixels.get(), p.width, p.height, o, plan, rows.data());
    write_bitmap(rows.data(), rows.size() / row_bytes, false, bitmap.data());
    return bitmap;
}

struct preview_to {
    file& out;
    bool wanted, headed, started = false;
};

// Converts one bitmap or picture and, where the preview is wanted and its files
// opened, previews it in the same pass under its header; its warnings come after.
bool convert(const std::string& name, const options& o, run_files& run, preview_to& preview, int& warnings)
{
    file bitmap{name}, packed{beside(name, ".out")}, listing{beside(name, ".txt")}, header{beside(name, ".h")};
    if (open_input(bitmap, run)) {
        // The outputs of an input that cannot be opened (missing, unreadable) are emptied, so that none looks
        // up to date, and never created.
        open_output(packed, run, bitmap.fd >= 0);
        open_output(listing, run, bitmap.fd >= 0);
        if (o.c_out)
            open_output(header, run, bitmap.fd >= 0);
    }
    if (bitmap.missing && name.find_first_of("*?[") != std::string::npos)
        print(message(name, "hint", "no file has this name; a shell passes a pattern on as it stands where no file matches it"));
    std::vector<warning> found;
    std::vector<unsigned char> made;
    const bool picture = ending_size(name, !o.as_picture) > 0;
    if (picture && bitmap.fd >= 0 && !bitmap.failed) {
        made = picture_bitmap(bitmap, o.picture, found);
        bitmap.bytes = made.data();
        bitmap.size = static_cast<std::int64_t>(made.size());
    }
    file* shown_on = nullptr;
    if (preview.wanted && !bitmap.failed && !packed.failed && !listing.failed && !header.failed) {
        // Several previews are told apart as head tells files apart.
        const std::string head = (preview.started ? "\n==> " : "==> ") + shown(name) + " <==\n";
        if (preview.headed)
            write_bytes(preview.out, head.data(), head.size());
        preview.started = true;
        shown_on = &preview.out;
    }
    if (!picture || !bitmap.failed)
        warnings += convert_rows(bitmap, packed, listing, o.c_out && bitmap.fd >= 0 ? &header : nullptr, shown_on, std::move(found), o.allowed,
                                 picture ? &o.picture : nullptr);
    bool ok = close_file(packed);
    ok &= close_file(listing);
    ok &= !o.c_out || close_file(header);
    return close_file(bitmap) && ok;
}

int run(const std::vector<std::string>& args)
{
    prepare_process();
    // A run replaces files: neither a mistyped option nor --help may start one.
    options o = parse(args);
    if (o.names.empty())
        o.names.emplace_back("display.bmp");
    file out{"standard output", 1};
    bool ok = true;
    int warnings = 0;
    try {
        // Standard output and error are held against every file of the run before anything is written, on every
        // path. Messages into one of the files would change it: they go nowhere, and the run fails.
        if (!stream_file(2, o.names, o.c_out).empty()) {
            ok = false;
            (void)!std::freopen(null_device, "w", stderr);  // where it cannot, there is nowhere to say so
        }
        if (o.usage_error) {
            print(o.errors);
            return 2;
        }
        if (const std::string f = o.preview || o.help || o.version ? stream_file(1, o.names, o.c_out) : ""; !f.empty()) {
            fail(out, ("it is the same file as " + shown(f)).c_str(), "");
            if (o.help || o.version)
                return 1;
            o.preview = false;
        }
        if (o.help || o.version) {
            const std::string text = o.help ? usage + ("More in " + more_docs() + ".\n") : "bmplist " BMPLIST_VERSION "\n";
            write_bytes(out, text.data(), text.size());
            return !out.failed || out.reader_left ? 0 : 1;
        }
        // Every input is known before the first output opens.
        run_files run;
        for (const std::string& name : o.names)
            run.inputs.emplace(name_key(name), name);
        for (const std::string& name : o.names)
            if (const identity id = identity_by_name(name); id.known)
                run.held.emplace(id, name);
            else if (link_at(name, false))
                run.dangling.emplace(name_key(end_of_links(name)), name);
        preview_to preview{out, o.preview, o.names.size() > 1};
        for (const std::string& name : o.names)
            ok &= convert(name, o, run, preview, warnings);
    } catch (const std::bad_alloc&) {
        // Buffers say so themselves; this is for the little memory a name or a message takes.
        print("bmplist: cannot allocate memory\n");
        ok = false;
    }
    // A reader of the preview that left is no failure: the files are complete. Warnings that could not be
    // written are lost, which is.
    ok &= !out.failed || out.reader_left;
    ok &= std::fflush(stderr) == 0 && std::ferror(stderr) == 0;
    return ok && (!o.strict || warnings == 0) ? 0 : 1;
}

} // namespace

} // namespace bmplist

#ifdef _WIN32
// The arguments in UTF-16, so that names may be in any script (the build links with -municode).
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        if (!bmplist::utf8(argv[i], args[static_cast<std::size_t>(i)])) {
            bmplist::print("bmplist: argument " + std::to_string(i) + " is no valid UTF-16, so it names no file (see bmplist --help)\n");
            return 2;
        }
    return bmplist::run(args);
}
#else
int main(int argc, char** argv) { return bmplist::run({argv, argv + argc}); }
#endif
