// Any file's bytes through decode_picture, then through the controls its
// first byte gives into the rows the conversion reads: a reason or pixels,
// never both, pixels no more than a picture may have, the same on a second
// decode, and rows every one of which folds as the layout it was placed in.
#include "decode.h"
#include "picture.h"

#include <vector>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Bit 0 a quarter turn, 1 the half turn, 2 fit, 3 invert, 4 drawn, 5 and 6 the flips, 7 a window.
    const unsigned c = data[0];
    bmplist::picture_options o;
    o.rotate = (c & 1 ? 90 : 0) + (c & 2 ? 180 : 0);
    o.fit = c & 4, o.invert = c & 8, o.layout = !(c & 16), o.flip_h = c & 32, o.flip_v = c & 64;
    o.fit_rows = 1 + static_cast<std::int64_t>(size % 70);
    o.columns_from = c & 128 ? static_cast<std::int64_t>(size % 40) : 0;
    o.threshold = 1 + static_cast<int>(size % 255);
    const bool turned = o.rotate % 180 != 0;
    bmplist::rgba_picture picture, again;
    const std::string reason = bmplist::decode_picture(data + 1, size - 1, turned, picture);
    if (!reason.empty()) {
        if (picture.pixels || picture.width || picture.height)
            __builtin_trap();
        return 0;
    }
    const std::int64_t rows = turned ? picture.width : picture.height;
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 ||
        picture.width * picture.height > bmplist::max_picture_pixels || rows > bmplist::max_picture_rows)
        __builtin_trap();
    // A pixel from memory never written would differ between two decodes.
    if (!bmplist::decode_picture(data + 1, size - 1, turned, again).empty() ||
        std::memcmp(picture.pixels.get(), again.pixels.get(), static_cast<std::size_t>(4 * picture.width * picture.height)) != 0)
        __builtin_trap();
    const bmplist::picture_plan plan = bmplist::plan_picture(picture.width, picture.height, o);
    if (plan.rows < 1 || plan.rows > bmplist::max_picture_rows)
        __builtin_trap();
    std::vector<unsigned char> made(static_cast<std::size_t>(bmplist::row_bytes * plan.rows));
    bmplist::picture_rows(picture.pixels.get(), picture.width, picture.height, o, plan, made.data());
    // Laid out, a row's only pixels are 6, 7 and 26 to 31.
    for (std::size_t r = 0; o.layout && r < made.size(); r += 4)
        if ((made[r] & 0xFC) != 0 || made[r + 1] != 0 || made[r + 2] != 0 || (made[r + 3] & 0xC0) != 0)
            __builtin_trap();
    return 0;
}
