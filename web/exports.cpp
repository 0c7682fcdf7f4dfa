// The page's calls into the core, compiled to WebAssembly. The worker copies
// each input into memory from bmplist_alloc and gets back a result: named
// parts, each a buffer of its own, read through bmplist_part_* and given back
// whole to bmplist_release. A call that cannot allocate returns 0 and leaves
// nothing allocated.
#include "decode.h"
#include "page_core.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#define EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

using namespace bmplist;

struct part {
    const char* name;
    unsigned char* data;
    std::size_t size;
};

struct result {
    std::size_t count = 0;
    part parts[4];
};

void release(result* r)
{
    if (r == nullptr)
        return;
    for (std::size_t i = 0; i < r->count; ++i)
        std::free(r->parts[i].data);
    std::free(r);
}

result* new_result()
{
    void* r = std::malloc(sizeof(result));
    return r == nullptr ? nullptr : new (r) result;
}

// Adds a part of size bytes to r and returns its buffer, or nothing where there is no memory for it.
unsigned char* add(result* r, const char* name, std::size_t size)
{
    auto* data = static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
    if (data != nullptr)
        r->parts[r->count++] = {name, data, size};
    return data;
}

bool add_copy(result* r, const char* name, const std::string& s)
{
    unsigned char* data = add(r, name, s.size());
    if (data != nullptr)
        std::memcpy(data, s.data(), s.size());
    return data != nullptr;
}

result* failed(result* r)
{
    release(r);
    return nullptr;
}

// Adds to r the part bmp, the display.bmp of the n rows at rows, top row first,
// 4 bytes each: the 62-byte header (with drawing_mark where drawing), then the rows bottom row first.
bool add_bitmap(result* r, const unsigned char* rows, std::size_t n, bool drawing)
{
    unsigned char* bmp = add(r, "bmp", pixel_data_offset + row_bytes * n);
    if (bmp != nullptr)
        write_bitmap(rows, n, drawing, bmp);
    return bmp != nullptr;
}

// The options of a picture call, each as picture_options has it (background as
// 0xRRGGBB, layout 1 for the 8-column placement, fit_rows 0 for the rows the
// picture's own proportions give at 8 columns), or nothing where one would
// reach outside the pixels: the worker checks each first.
std::optional<picture_options> options_of(std::uint32_t background, std::int32_t threshold, std::int32_t invert, std::int32_t fit,
                                          std::int32_t fit_rows, std::int32_t rotate, std::int32_t flip_h, std::int32_t flip_v,
                                          std::int32_t layout, std::int32_t columns_from, std::int32_t window_chosen)
{
    if (fit_rows < 0 || fit_rows > max_picture_rows || rotate % 90 != 0 || rotate < 0 || rotate > 270 || columns_from < 0)
        return std::nullopt;
    picture_options o;
    for (int c = 0; c < 3; ++c)
        o.background[c] = static_cast<std::uint8_t>(background >> (16 - 8 * c));
    o.threshold = threshold, o.invert = invert != 0, o.fit = fit != 0, o.fit_rows = fit_rows, o.rotate = rotate;
    o.flip_h = flip_h != 0, o.flip_v = flip_v != 0, o.layout = layout != 0, o.columns_from = columns_from;
    o.window_chosen = window_chosen != 0;
    return o;
}

// A picture the core will not make: the part error, why, in decode_picture's words.
result* refused(const std::string& why)
{
    result* r = new_result();
    return r != nullptr && add_copy(r, "error", why) ? r : failed(r);
}

// The picture as placed but not scaled (turned, then flipped), at most 320 x
// 96 pixels by the nearest pixel, RGBA: what the page shows under the window
// of the columns kept, so that the window sits over the columns it keeps.
bool add_view(result* r, const unsigned char* rgba, std::int64_t width, std::int64_t height, const picture_options& o,
              const picture_plan& p, std::int64_t& vw, std::int64_t& vh)
{
    constexpr std::int64_t most_w = 320, most_h = 96;
    if (most_w * p.down <= most_h * p.across)
        vw = most_w, vh = std::max<std::int64_t>(1, (2 * p.down * most_w + p.across) / (2 * p.across));
    else
        vh = most_h, vw = std::max<std::int64_t>(1, (2 * p.across * most_h + p.down) / (2 * p.down));
    unsigned char* view = add(r, "view", static_cast<std::size_t>(4 * vw * vh));
    if (view == nullptr)
        return false;
    for (std::int64_t j = 0; j < vh; ++j)
        for (std::int64_t i = 0; i < vw; ++i) {
            std::int64_t u = (2 * i + 1) * p.across / (2 * vw), v = (2 * j + 1) * p.down / (2 * vh);
            u = o.flip_h ? p.across - 1 - u : u;
            v = o.flip_v ? p.down - 1 - v : v;
            const auto [x, y] = turned_from(o.rotate, width, height, u, v);
            std::memcpy(view + 4 * (j * vw + i), rgba + 4 * (y * width + x), 4);
        }
    return true;
}

// The width x height RGBA pixels at rgba made one bit by o: the parts of bmplist_picture.
result* made(const unsigned char* rgba, std::int64_t width, std::int64_t height, picture_options o)
{
    // The proportions of the picture as turned: a quarter turn makes a wide picture a tall one.
    const bool turned = o.rotate % 180 != 0;
    if (o.fit_rows == 0)
        o.fit_rows = turned ? std::clamp<std::int64_t>((16 * width + height) / (2 * height), 1, max_picture_rows)
                            : std::clamp<std::int64_t>((16 * height + width) / (2 * width), 1, max_picture_rows);
    const picture_plan plan = plan_picture(width, height, o);
    const auto n = static_cast<std::size_t>(plan.rows);
    result* r = new_result();
    auto* rows = r == nullptr ? nullptr : static_cast<unsigned char*>(std::malloc(row_bytes * n + 1));
    if (rows != nullptr)
        picture_rows(rgba, width, height, o, plan, rows);
    const bool done = rows != nullptr && add_bitmap(r, rows, n, false);
    std::free(rows);
    std::int64_t vw = 0, vh = 0;
    // Every picture has its view: the page shows it beside the display while the picture is open.
    if (!done || !add_view(r, rgba, width, height, o, plan, vw, vh))
        return failed(r);
    const auto number = [](std::int64_t v) { return std::to_string(v); };
    const std::string data = "{\"source\":{\"width\":" + number(width) + ",\"height\":" + number(height) + "},\"across\":" +
                             number(plan.across) + ",\"down\":" + number(plan.down) + ",\"columns\":" + number(plan.columns) +
                             ",\"wider\":" + (plan.wider ? "true" : "false") + ",\"fitted\":{\"width\":" + number(plan.fit_width) +
                             ",\"height\":" + number(plan.fit_height) + ",\"rows\":" + number(o.fit_rows) + "},\"width\":" +
                             number(plan.width) + ",\"height\":" + number(plan.height) + ",\"columnsFrom\":" + number(plan.from) +
                             ",\"rows\":" + number(plan.rows) + (vw ? ",\"view\":{\"width\":" + number(vw) + ",\"height\":" + number(vh) + "}" : "") +
                             ",\"warnings\":" + warnings_json(plan.warnings) + "}";
    return add_copy(r, "picture", data) ? r : failed(r);
}

// The pixels of the picture file last decoded, with the key the page gave
// its bytes: a control changed, the same file is not decoded again.
struct kept_picture {
    std::uint32_t key = 0;
    rgba_picture picture;
};
kept_picture kept;

} // namespace

EXPORT(bmplist_alloc) void* bmplist_alloc(std::size_t n) { return std::malloc(n == 0 ? 1 : n); }
EXPORT(bmplist_free) void bmplist_free(void* p) { std::free(p); }
EXPORT(bmplist_release) void bmplist_release(result* r) { release(r); }
EXPORT(bmplist_part_count) std::size_t bmplist_part_count(const result* r) { return r->count; }
EXPORT(bmplist_part_name) const char* bmplist_part_name(const result* r, std::size_t i) { return r->parts[i].name; }
EXPORT(bmplist_part_data) const unsigned char* bmplist_part_data(const result* r, std::size_t i) { return r->parts[i].data; }
EXPORT(bmplist_part_size) std::size_t bmplist_part_size(const result* r, std::size_t i) { return r->parts[i].size; }

// Converts the n bytes at p as the command converts a bitmap. Parts: out
// (NAME.out), txt (NAME.txt), messages (the lines the command prints on
// standard error, each behind "bmplist: NAME.bmp: ", for the tests alone) and
// warnings (the same warnings as data, warnings_json's, from which alone the
// page builds its lines: a name or text is never split out of messages).
EXPORT(bmplist_convert) result* bmplist_convert(const unsigned char* p, std::size_t n)
{
    const auto size = static_cast<std::int64_t>(n);
    const auto rows = static_cast<std::size_t>(whole_rows(size));
    const auto head = static_cast<std::size_t>(std::min<std::int64_t>(size, pixel_data_offset));
    const unsigned char* first = p + pixel_data_offset;
    result* r = new_result();
    unsigned char* out = r == nullptr ? nullptr : add(r, "out", rows);
    unsigned char* txt = out == nullptr ? nullptr : add(r, "txt", listing_max(rows));
    if (txt == nullptr)
        return failed(r);
    fold_rows(first, rows, out);
    r->parts[1].size = list_block(out, rows, true, true, reinterpret_cast<char*>(txt));
    picture_counts counts;
    counts.width = counted_width(p, head);
    count_pixels(first, rows, counts);
    const std::vector<warning> found = describe_bitmap(p, head, size, counts, true);
    std::string messages;
    for (const warning& w : found)
        messages += "warning: " + w.text + " [" + kind_names[static_cast<int>(w.kind)] + "]\n" + (w.repeated ? "" : "hint: " + w.hint + "\n");
    return add_copy(r, "messages", messages) && add_copy(r, "warnings", warnings_json(found)) ? r : failed(r);
}

// For count rows from row first, counted from the top, of the bitmap of n
// bytes at p, the pixel_reach of each of the 32 pixels. Part: reach.
EXPORT(bmplist_reach) result* bmplist_reach(const unsigned char* p, std::size_t n, std::size_t first, std::size_t count)
{
    const auto rows = static_cast<std::size_t>(whole_rows(static_cast<std::int64_t>(n)));
    count = first >= rows ? 0 : std::min(count, rows - first);
    result* r = new_result();
    unsigned char* reach = r == nullptr ? nullptr : add(r, "reach", 32 * count);
    if (reach == nullptr)
        return failed(r);
    for (std::size_t k = 0; k < count; ++k)
        reach_of_pixels(p + pixel_data_offset + row_bytes * (rows - 1 - first - k), reach + 32 * k);
    return r;
}

// The display.bmp of the rows in the n bytes at rows, top row first, 4 bytes
// each: the 62-byte header, then the rows bottom row first. A drawing or a
// paste (drawing 1) carries drawing_mark: its pixels are the ones the user
// chose, so neither the page nor the command warns that they are mostly set
// or none. Part: bmp.
EXPORT(bmplist_bitmap) result* bmplist_bitmap(const unsigned char* rows, std::size_t size, std::int32_t drawing)
{
    result* r = new_result();
    return r != nullptr && add_bitmap(r, rows, size / row_bytes, drawing != 0) ? r : failed(r);
}

// The names the page takes from the core, names_json's. Part: names.
EXPORT(bmplist_names) result* bmplist_names()
{
    result* r = new_result();
    return r != nullptr && add_copy(r, "names", names_json()) ? r : failed(r);
}

// The rows, top first, in the layout that shows as drawn, of the n bytes at bytes. Part: rows.
EXPORT(bmplist_lay_out) result* bmplist_lay_out(const unsigned char* bytes, std::size_t n)
{
    result* r = new_result();
    unsigned char* rows = r == nullptr ? nullptr : add(r, "rows", row_bytes * n);
    if (rows == nullptr)
        return failed(r);
    for (std::size_t i = 0; i < n; ++i)
        lay_out(bytes[i], rows + row_bytes * i);
    return r;
}

// Reads the listing of n characters at text. Parts: bytes, error (the
// message, empty where the listing reads) and label (the paste's first label,
// empty where it has none).
EXPORT(bmplist_parse) result* bmplist_parse(const char* text, std::size_t n)
{
    std::vector<unsigned char> bytes;
    std::string label;
    const auto error = parse_listing(std::string(text, n), bytes, label);
    result* r = new_result();
    if (r == nullptr || !add_copy(r, "bytes", std::string(bytes.begin(), bytes.end())) ||
        !add_copy(r, "error", error.value_or("")) || !add_copy(r, "label", label))
        return failed(r);
    return r;
}

// Makes a picture one bit by the options, each as picture_options has it
// (background as 0xRRGGBB, layout 1 for the 8-column placement, fit_rows 0
// for the rows the picture's own proportions give at 8 columns, window_chosen
// 1 where the user chose columns_from). Parts: bmp (the display.bmp of its
// rows), picture (its plan in JSON: {source: {width, height}, across, down,
// columns, wider, fitted: {width, height, rows}, width, height, columnsFrom,
// rows, view: {width, height}, warnings: warnings_json's array}) and view (the
// picture turned and flipped, at most 320 x 96, RGBA); or only error, why the picture is refused, as the command
// says it after "cannot read the picture: ".
//
// bmplist_picture_file decodes the picture file of n bytes at bytes by
// decode_picture, whatever its name; key, where not 0, names those bytes, and
// the pixels of the last file decoded are kept with it, so that a call with
// the same key decodes nothing (the bytes are then not read).
EXPORT(bmplist_picture_file) result* bmplist_picture_file(const unsigned char* bytes, std::size_t n, std::uint32_t key,
                                                          std::uint32_t background, std::int32_t threshold, std::int32_t invert,
                                                          std::int32_t fit, std::int32_t fit_rows, std::int32_t rotate,
                                                          std::int32_t flip_h, std::int32_t flip_v, std::int32_t layout,
                                                          std::int32_t columns_from, std::int32_t window_chosen)
{
    const auto o = options_of(background, threshold, invert, fit, fit_rows, rotate, flip_h, flip_v, layout, columns_from, window_chosen);
    if (!o)
        return nullptr;
    const bool turned = rotate % 180 != 0;
    if (key == 0 || key != kept.key) {
        kept.key = 0;
        if (const std::string why = decode_picture(bytes, n, turned, kept.picture); !why.empty())
            return refused(why);
        kept.key = key;
    } else if (const std::string why = size_refused(kept.picture.width, kept.picture.height, turned); !why.empty()) {
        // Decoded before at another turn: the only refusal it can meet now.
        return refused(why);
    }
    return made(kept.picture.pixels.get(), kept.picture.width, kept.picture.height, *o);
}

// bmplist_picture takes the width x height RGBA pixels at rgba (straight
// alpha, rows top first), decoded by the browser, held to decode_picture's limits.
EXPORT(bmplist_picture) result* bmplist_picture(const unsigned char* rgba, std::uint32_t width, std::uint32_t height, std::uint32_t background,
                                                std::int32_t threshold, std::int32_t invert, std::int32_t fit, std::int32_t fit_rows,
                                                std::int32_t rotate, std::int32_t flip_h, std::int32_t flip_v, std::int32_t layout,
                                                std::int32_t columns_from, std::int32_t window_chosen)
{
    const auto o = options_of(background, threshold, invert, fit, fit_rows, rotate, flip_h, flip_v, layout, columns_from, window_chosen);
    if (!o || width == 0 || height == 0)
        return nullptr;
    if (const std::string why = size_refused(width, height, rotate % 180 != 0); !why.empty())
        return refused(why);
    return made(rgba, width, height, *o);
}

// Why decode_picture would refuse a picture of width x height pixels
// (turned: a quarter turn) for its size, before a browser's pixels are read
// for it. Part: error, "" where it would not.
EXPORT(bmplist_picture_size) result* bmplist_picture_size(std::uint32_t width, std::uint32_t height, std::int32_t turned)
{
    return refused(size_refused(width, height, turned != 0));
}

// Reads the listing of n characters at text into its icons. Parts: error (the
// message, empty where the listing reads) and icons (JSON: an array of {label,
// c, assembler, bytes}, label as pasted, c and assembler it made an
// identifier of each form, bytes an array of numbers; empty where refused).
EXPORT(bmplist_parse_icons) result* bmplist_parse_icons(const char* text, std::size_t n)
{
    std::vector<pasted_icon> icons;
    const auto error = parse_icons(std::string(text, n), icons);
    // Labels hold only a name's characters today; quoted anyway, so that no later label breaks the JSON.
    const auto quoted = [](const std::string& s) {
        std::string q = "\"";
        for (const char ch : s)
            q += ch == '"' || ch == '\\' ? std::string("\\") + ch : static_cast<unsigned char>(ch) < 0x20 ? std::string("?") : std::string(1, ch);
        return q + "\"";
    };
    std::string data;
    for (const pasted_icon& i : icons) {
        std::string bytes;
        for (const unsigned char b : i.bytes)
            bytes += (bytes.empty() ? "" : ",") + std::to_string(b);
        data += std::string(data.empty() ? "" : ",") + "{\"label\":" + quoted(i.label) + ",\"c\":" + quoted(identifier_for(i.label, label_form::c)) +
                ",\"assembler\":" + quoted(identifier_for(i.label, label_form::assembler)) + ",\"bytes\":[" + bytes + "]}";
    }
    result* r = new_result();
    return r != nullptr && add_copy(r, "error", error.value_or("")) && add_copy(r, "icons", "[" + data + "]") ? r : failed(r);
}

// The n characters at text, an icon's name or a label, as the identifiers an
// export names it by (identifier_for's), so that the page's C and assembler
// files and the line it offers name each icon as the command and
// examples/make do. Parts: c and assembler.
EXPORT(bmplist_identifiers) result* bmplist_identifiers(const char* text, std::size_t n)
{
    const std::string_view label(text, n);
    result* r = new_result();
    return r != nullptr && add_copy(r, "c", identifier_for(label, label_form::c)) &&
                   add_copy(r, "assembler", identifier_for(label, label_form::assembler))
               ? r
               : failed(r);
}
