// The core's calls that only the page makes: a header for a drawing, the layout,
// what each pixel reaches, and a pasted listing read back into bytes.
#include "bmplist.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <string_view>
#include <vector>

namespace bmplist {

std::array<unsigned char, pixel_data_offset> bmp_header(std::int64_t rows)
{
    std::array<unsigned char, pixel_data_offset> h{'B', 'M'};
    const auto put = [&h](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            h[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put(2, static_cast<std::uint32_t>(pixel_data_offset + rows * row_bytes));  // the file's size
    put(10, pixel_data_offset);                                              // where the pixels start
    put(14, 40);                                                             // the information header
    put(18, 32);                                                             // the width
    put(22, static_cast<std::uint32_t>(rows));                               // the height, bottom-up
    h[26] = 1;                                                               // one plane
    h[28] = 1;                                                               // one bit a pixel
    put(38, 2835);                                                           // 72 dots an inch, both ways
    put(42, 2835);
    put(46, 2);                                                              // two colours
    put(50, 2);
    put(58, 0x00FFFFFF);                                                     // colour 1 white; 0 stays black
    return h;
}

namespace {

// The pixels that show bits 7 to 0 of a byte as drawn.
constexpr int layout_pixels[8] = {6, 7, 26, 27, 28, 29, 30, 31};

bool pixel_set(const unsigned char* row, int p) { return (row[p / 8] >> (7 - p % 8) & 1) != 0; }

// The bits of the byte each pixel lights: bit k is the OR of pixels 31 - k, 25 - k, 19 - k and 13 - k.
constexpr std::array<unsigned, 32> make_bits_lit()
{
    std::array<unsigned, 32> lit{};
    for (int k = 0; k < 8; ++k)
        for (int start : {31, 25, 19, 13})
            lit[static_cast<std::size_t>(start - k)] |= 1u << k;
    return lit;
}

constexpr std::array<unsigned, 32> bits_lit_by = make_bits_lit();

} // namespace

void lay_out(std::uint8_t byte, unsigned char* row)
{
    std::fill_n(row, row_bytes, 0);
    for (int k = 0; k < 8; ++k)
        if (byte >> (7 - k) & 1)
            row[layout_pixels[k] / 8] = static_cast<unsigned char>(row[layout_pixels[k] / 8] | 0x80u >> (layout_pixels[k] % 8));
}

void reach_of_pixels(const unsigned char* row, unsigned char* reach)
{
    int lit[8] = {};
    for (int p = 6; p < 32; ++p)
        if (pixel_set(row, p))
            for (int k = 0; k < 8; ++k)
                lit[k] += (bits_lit_by[static_cast<std::size_t>(p)] >> k & 1) != 0;
    for (int p = 0; p < 32; ++p) {
        const unsigned bits = bits_lit_by[static_cast<std::size_t>(p)];
        if (!pixel_set(row, p))
            reach[p] = reach_clear;
        else if (bits == 0)
            reach[p] = reach_nothing;
        else if (std::popcount(bits) == 2)
            reach[p] = reach_two;
        else
            reach[p] = lit[std::countr_zero(bits)] > 1 ? reach_shared : reach_one;
    }
}

std::optional<std::string> parse_listing(const std::string& text, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    std::size_t entry = 0;
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string::npos)
            line_end = text.size();
        std::string line = text.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        // A label and a directive may stand before the entries.
        const std::size_t first = line.find('$');
        if (first == std::string::npos) {
            if (line.find_first_not_of(" \t\r") != std::string::npos)
                return "line \"" + line + "\" holds no entry: entries are $ and one or two hex digits, such as $82,$fd";
            continue;
        }
        line.erase(0, first);
        for (std::size_t at = 0; at <= line.size();) {
            std::size_t comma = line.find(',', at);
            if (comma == std::string::npos)
                comma = line.size();
            std::string e = line.substr(at, comma - at);
            e.erase(0, e.find_first_not_of(" \t"));
            e.erase(e.find_last_not_of(" \t\r") + 1);
            ++entry;
            const bool hex = e.size() >= 2 && e.size() <= 3 && e[0] == '$' &&
                             e.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
            if (!hex)
                return "entry " + std::to_string(entry) + ", \"" + e + "\", is not $ and one or two hex digits";
            unsigned v = 0;
            for (std::size_t i = 1; i < e.size(); ++i)
                v = v * 16 + static_cast<unsigned>(std::string_view("0123456789abcdef").find(static_cast<char>(e[i] | 0x20)));
            bytes.push_back(static_cast<unsigned char>(v));
            at = comma + 1;
        }
    }
    if (bytes.empty())
        return std::string("no entries: a listing is entries such as $82,$fd");
    return std::nullopt;
}

} // namespace bmplist
