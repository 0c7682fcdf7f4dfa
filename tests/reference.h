// The plainest conversion, for the tests to hold bmplist against: the whole
// bitmap in memory, one row at a time, printf for the hex. It shares no code
// with bmplist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace reference {

// The row bytes of every whole row behind byte 62, in reading order.
inline std::vector<unsigned char> rows_of(const std::string& bitmap)
{
    std::vector<unsigned char> rows;
    for (std::size_t at = 62; at + 4 <= bitmap.size(); at += 4) {
        std::uint32_t w = 0;
        for (std::size_t i = 0; i < 4; ++i)
            w = w << 8 | static_cast<unsigned char>(bitmap[at + i]);
        rows.push_back(static_cast<unsigned char>((w >> 18) | (w >> 12) | (w >> 6) | w));
    }
    return rows;
}

// display.out for the bitmap: the row bytes, the last row read first.
inline std::string packed(const std::string& bitmap)
{
    const std::vector<unsigned char> rows = rows_of(bitmap);
    return std::string(rows.rbegin(), rows.rend());
}

// display.txt for the bytes of display.out.
inline std::string listing(const std::string& out)
{
    std::string txt;
    char entry[8];
    for (unsigned char b : out) {
        std::snprintf(entry, sizeof entry, "$%x,", static_cast<unsigned>(b));
        txt += entry;
    }
    if (!txt.empty()) {
        txt.back() = '\r';
        txt += '\n';
    }
    return txt;
}

// The preview of the bitmap: pixel p of a row is bit 7 - p % 8 of its byte
// p / 8; beside it the bits of the row's byte and its entry without the ",".
inline std::string preview(const std::string& bitmap)
{
    const std::string out = packed(bitmap);
    std::string text;
    char entry[8];
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::size_t at = 62 + 4 * (out.size() - 1 - k);
        for (std::size_t p = 0; p < 32; ++p) {
            if (p == 6)
                text += ' ';
            text += (static_cast<unsigned char>(bitmap[at + p / 8]) >> (7 - p % 8) & 1) ? '#' : '.';
        }
        text += "  ";
        const unsigned byte = static_cast<unsigned char>(out[k]);
        for (int b = 7; b >= 0; --b)
            text += (byte >> b & 1) ? '#' : '.';
        std::snprintf(entry, sizeof entry, "  $%x\n", byte);
        text += entry;
    }
    return text;
}

// What a picture's whole rows hold: set pixels within the width its header
// gives (1 to 32, else 32), rows with one set in columns 0 to 5, rows in which
// a set pixel of columns 6 to 31 lights no bit of its own, and whether any bit
// of any row is set.
struct pixel_count {
    long long set = 0;
    long long early_rows = 0;
    long long blurred_rows = 0;
    long long drawn_set = 0;  // bits lit in rows not blurred
    long long past_rows = 0;  // rows with a pixel from 6 on, past the width, set
    bool any = false;
    long long width = 32;
};

inline pixel_count count_pixels(const std::string& bitmap)
{
    pixel_count c;
    if (bitmap.size() >= 62 && bitmap[0] == 'B' && bitmap[1] == 'M') {
        long long width = 0;
        for (int i = 3; i >= 0; --i)
            width = width * 256 + static_cast<unsigned char>(bitmap[18 + static_cast<std::size_t>(i)]);
        if (width >= 1 && width <= 32)
            c.width = width;
    }
    for (std::size_t at = 62; at + 4 <= bitmap.size(); at += 4) {
        bool early = false, blurred = false, past = false;
        int lit[8] = {};  // how many set pixels light each bit of the byte
        for (std::size_t p = 0; p < 32; ++p) {
            const bool bit = static_cast<unsigned char>(bitmap[at + p / 8]) >> (7 - p % 8) & 1;
            c.any = c.any || bit;
            past = past || (bit && p >= 6 && static_cast<long long>(p) >= c.width);
            if (bit && static_cast<long long>(p) < c.width) {
                ++c.set;
                early = early || p < 6;
                // Bit k of the byte is the OR of pixels 31 - k, 25 - k, 19 - k and 13 - k.
                int bits = 0;
                for (int k = 0; k < 8; ++k)
                    for (int shift : {0, 6, 12, 18})
                        if (static_cast<int>(p) == 31 - shift - k) {
                            ++lit[k];
                            ++bits;
                        }
                blurred = blurred || (p >= 6 && bits != 1);
            }
        }
        for (int n : lit)
            blurred = blurred || n > 1;
        c.early_rows += early;
        c.blurred_rows += blurred;
        c.past_rows += past;
        for (int n : lit)
            c.drawn_set += blurred ? 0 : n;
    }
    return c;
}

} // namespace reference
