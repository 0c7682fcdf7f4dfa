// The C++ twin of tests/lib.sh's bmp_header: the 62-byte header of a one-bit
// BMP, bottom-up, black as colour 0 and white as colour 1.
#pragma once

#include <array>
#include <cstdint>

namespace test_bmp {

inline std::array<unsigned char, 62> header(std::uint32_t rows, std::int32_t width = 32)
{
    std::array<unsigned char, 62> h{'B', 'M'};
    const auto put = [&](int at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h[static_cast<std::size_t>(at + i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    put(2, 62 + 4 * rows, 4);   // the file's size
    put(10, 62, 4);             // where the pixels start
    put(14, 40, 4);             // the information header's size
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, rows, 4);           // the height, positive: bottom-up
    put(26, 1, 2);              // planes
    put(28, 1, 2);              // bits per pixel
    put(38, 2835, 4);           // 72 dots per inch, both ways
    put(42, 2835, 4);
    put(46, 2, 4);              // colours in the table
    put(50, 2, 4);
    put(58, 0x00FFFFFF, 4);     // colour 1 white; colour 0 stays black
    return h;
}

} // namespace test_bmp
