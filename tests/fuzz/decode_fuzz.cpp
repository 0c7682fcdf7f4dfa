// Any file's bytes through decode_picture: a reason or pixels, never both,
// and pixels no more than a picture may have, the same on a second decode.
#include "decode.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool turned = data[0] & 1;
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
    return 0;
}
