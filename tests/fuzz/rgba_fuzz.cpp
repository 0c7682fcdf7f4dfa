// Any RGBA picture up to 64 x 64 and any options the worker lets through:
// the plan's sizes hold, and the rows written are the plan's, laid out in
// pixels 6, 7 and 26 to 31 alone for the 8-column placement.
#include "page_core.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 12)
        return 0;
    bmplist::picture_options o;
    const std::int64_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    std::memcpy(o.background, data + 2, 3);
    o.threshold = 1 + data[5] % 255;
    o.invert = data[6] & 1, o.fit = data[6] & 2, o.flip_h = data[6] & 4, o.flip_v = data[6] & 8, o.layout = data[6] & 16;
    o.rotate = 90 * (data[7] % 4);
    o.fit_rows = 1 + (data[8] | data[9] << 8) % 512;  // more rows test nothing more, and slowly
    o.columns_from = data[10] | data[11] << 8;
    std::vector<unsigned char> rgba(static_cast<std::size_t>(4 * width * height));
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = 12 + i < size ? data[12 + i] : static_cast<unsigned char>(i * 97);
    const bmplist::picture_plan p = bmplist::plan_picture(width, height, o);
    const bool turned = o.rotate % 180 != 0;
    if (p.across != (turned ? height : width) || p.down != (turned ? width : height) || p.rows < 1 || p.rows > bmplist::max_picture_rows)
        __builtin_trap();
    if (o.fit && (p.rows != o.fit_rows || p.width < 1 || p.width > p.columns || p.height < 1 || p.height > p.rows || !p.warnings.empty()))
        __builtin_trap();
    if (!o.fit && (p.from < 0 || (p.wider ? p.from + p.columns > p.across : p.from != 0) || p.warnings.size() != (p.wider ? 1u : 0u)))
        __builtin_trap();
    // Exactly the plan's rows: AddressSanitizer sees a write past them.
    std::vector<unsigned char> rows(static_cast<std::size_t>(4 * p.rows));
    bmplist::picture_rows(rgba.data(), width, height, o, p, rows.data());
    if (o.layout)
        for (std::size_t i = 0; i < rows.size(); i += 4)
            if ((rows[i] & 0xfc) != 0 || rows[i + 1] != 0 || rows[i + 2] != 0 || (rows[i + 3] & 0xc0) != 0)
                __builtin_trap();
    return 0;
}
