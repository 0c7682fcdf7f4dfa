// The page's calls into the core, compiled to WebAssembly. The worker copies
// each input into memory from bmplist_alloc and gets back a result: named
// parts, each a buffer of its own, read through bmplist_part_* and given back
// whole to bmplist_release. A call that cannot allocate returns 0 and leaves
// nothing allocated.
#include "page_core.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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

// The names the page knows warning_kind and hint_kind by, in their order.
constexpr const char* page_kind_names[] = {"header", "mostly_set", "mostly_set_on_display", "early_columns",
                                           "past_width", "not_as_drawn", "none_set", "columns_cut", "rows_cut"};
constexpr const char* hint_names[] = {"fix_header", "invert", "lay_out_narrow", "draw_in_layout",
                                      "save_from_drawing", "check_colours", "fit_to_display"};
static_assert(std::size(page_kind_names) == std::size(kind_names));
static_assert(std::size(hint_names) == static_cast<std::size_t>(hint_kind::fit_to_display) + 1);

// The numbers as a JSON array.
std::string json_numbers(const std::vector<std::int64_t>& numbers)
{
    std::string list;
    for (const std::int64_t n : numbers)
        list += (list.empty() ? "" : ",") + std::to_string(n);
    return "[" + list + "]";
}

std::string warning_data(const warning& w)
{
    return std::string("{\"kind\":\"") + page_kind_names[static_cast<int>(w.kind)] + "\",\"numbers\":" + json_numbers(w.numbers) +
           ",\"hint\":\"" + hint_names[static_cast<int>(w.hint_id)] + "\",\"narrow\":" + (w.narrow ? "true" : "false") +
           ",\"repeated\":" + (w.repeated ? "true" : "false") + "}";
}

result* failed(result* r)
{
    release(r);
    return nullptr;
}

// Adds to r the part bmp, the display.bmp of the n rows at rows, top row first,
// 4 bytes each: the 62-byte header, then the rows bottom row first.
bool add_bitmap(result* r, const unsigned char* rows, std::size_t n)
{
    unsigned char* bmp = add(r, "bmp", pixel_data_offset + row_bytes * n);
    if (bmp == nullptr)
        return false;
    const auto h = bmp_header(static_cast<std::int64_t>(n));
    std::memcpy(bmp, h.data(), h.size());
    for (std::size_t k = 0; k < n; ++k)
        std::memcpy(bmp + pixel_data_offset + row_bytes * (n - 1 - k), rows + row_bytes * k, row_bytes);
    return true;
}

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
// standard error, each behind "bmplist: NAME.bmp: ", which the page adds) and
// warnings (the same warnings as data for the page's own hints, in JSON: an
// array of {kind, numbers, hint, narrow, repeated}, kind and hint named as in
// warning_kind and hint_kind).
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
    std::string messages, data = "[";
    for (const warning& w : describe_bitmap(p, head, size, counts, true)) {
        messages += "warning: " + w.text + " [" + kind_names[static_cast<int>(w.kind)] + "]\n" + (w.repeated ? "" : "hint: " + w.hint + "\n");
        data += (data.size() > 1 ? "," : "") + warning_data(w);
    }
    return add_copy(r, "messages", messages) && add_copy(r, "warnings", data + "]") ? r : failed(r);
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
// each: the 62-byte header, then the rows bottom row first. Part: bmp.
EXPORT(bmplist_bitmap) result* bmplist_bitmap(const unsigned char* rows, std::size_t size)
{
    result* r = new_result();
    return r != nullptr && add_bitmap(r, rows, size / row_bytes) ? r : failed(r);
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

// Makes the width x height RGBA pixels at rgba one bit by the options, each
// as picture_options has it (background as 0xRRGGBB, layout 1 for the
// 8-column placement). Parts: bmp (the display.bmp of its rows) and picture
// (its plan in JSON: {across, down, columns, wider, fitted: {width, height,
// rows}, width, height, columnsFrom, rows, warnings: [{kind, numbers, text}]}).
EXPORT(bmplist_picture) result* bmplist_picture(const unsigned char* rgba, std::uint32_t width, std::uint32_t height, std::uint32_t background,
                                                std::int32_t threshold, std::int32_t invert, std::int32_t fit, std::int32_t fit_rows,
                                                std::int32_t rotate, std::int32_t flip_h, std::int32_t flip_v, std::int32_t layout,
                                                std::int32_t columns_from)
{
    // The worker checks each option; these keep a wrong one from reaching outside the pixels.
    if (width == 0 || height == 0 || fit_rows < 1 || fit_rows > max_picture_rows || rotate % 90 != 0 || rotate < 0 || rotate > 270)
        return nullptr;
    picture_options o;
    for (int c = 0; c < 3; ++c)
        o.background[c] = static_cast<std::uint8_t>(background >> (16 - 8 * c));
    o.threshold = threshold, o.invert = invert != 0, o.fit = fit != 0, o.fit_rows = fit_rows, o.rotate = rotate;
    o.flip_h = flip_h != 0, o.flip_v = flip_v != 0, o.layout = layout != 0, o.columns_from = columns_from;
    const picture_plan plan = plan_picture(width, height, o);
    const auto n = static_cast<std::size_t>(plan.rows);
    result* r = new_result();
    auto* rows = r == nullptr ? nullptr : static_cast<unsigned char*>(std::malloc(row_bytes * n + 1));
    if (rows != nullptr)
        picture_rows(rgba, width, height, o, plan, rows);
    const bool made = rows != nullptr && add_bitmap(r, rows, n);
    std::free(rows);
    if (!made)
        return failed(r);
    const auto number = [](std::int64_t v) { return std::to_string(v); };
    std::string warnings;
    for (const warning& w : plan.warnings)
        warnings += std::string(warnings.empty() ? "" : ",") + "{\"kind\":\"" + page_kind_names[static_cast<int>(w.kind)] + "\",\"numbers\":" +
                    json_numbers(w.numbers) + ",\"text\":\"" + w.text + "\"}";
    const std::string data = "{\"across\":" + number(plan.across) + ",\"down\":" + number(plan.down) + ",\"columns\":" +
                             number(plan.columns) + ",\"wider\":" + (plan.wider ? "true" : "false") + ",\"fitted\":{\"width\":" +
                             number(plan.fit_width) + ",\"height\":" + number(plan.fit_height) + ",\"rows\":" + number(o.fit_rows) +
                             "},\"width\":" + number(plan.width) + ",\"height\":" + number(plan.height) + ",\"columnsFrom\":" +
                             number(plan.from) + ",\"rows\":" + number(plan.rows) + ",\"warnings\":[" + warnings + "]}";
    return add_copy(r, "picture", data) ? r : failed(r);
}
