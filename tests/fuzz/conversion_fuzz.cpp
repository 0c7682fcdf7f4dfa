// Any bytes as a bitmap, folded, counted, listed and previewed by the core in
// blocks of any size, against the plain reference: display.out, display.txt,
// the preview and the pixel counts must be its to the byte.
#include "bmplist.h"
#include "page_core.h"

#include "../reference.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte, where there is one, gives the rows a block.
    if (size == 0)
        return 0;
    const std::size_t block = data[0] % 64 + 1;
    const std::string bitmap(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(bitmap.data());
    const std::size_t rows = static_cast<std::size_t>(bmplist::whole_rows(static_cast<std::int64_t>(bitmap.size())));
    const std::size_t head = bitmap.size() < 62 ? bitmap.size() : 62;

    // As the command does it: blocks in reading order, each placed nearer the start.
    std::string packed(rows, '\0');
    bmplist::picture_counts counts;
    counts.width = bmplist::counted_width(bytes, head);
    for (std::size_t done = 0; done < rows;) {
        const std::size_t n = rows - done < block ? rows - done : block;
        bmplist::fold_rows(bytes + 62 + 4 * done, n, reinterpret_cast<unsigned char*>(packed.data()) + rows - done - n);
        bmplist::count_pixels(bytes + 62 + 4 * done, n, counts);
        done += n;
    }
    if (packed != reference::packed(bitmap))
        __builtin_trap();
    const reference::pixel_count count = reference::count_pixels(bitmap);
    if (counts.rows != static_cast<std::int64_t>(rows) || counts.width != count.width ||
        counts.set_pixels != count.set || counts.early_rows != count.early_rows ||
        counts.blurred_rows != count.blurred_rows || counts.any_bit != count.any)
        __builtin_trap();
    bmplist::describe_picture(counts);
    bmplist::describe_header(bytes, head, static_cast<std::int64_t>(bitmap.size()));

    std::string listing;
    for (std::size_t done = 0; done < rows;) {
        const std::size_t n = rows - done < block ? rows - done : block;
        char text[bmplist::listing_max(64)];
        listing.append(text, bmplist::list_block(reinterpret_cast<const unsigned char*>(packed.data()) + done, n,
                                                 done == 0, done + n == rows, text));
        done += n;
    }
    if (listing != reference::listing(packed))
        __builtin_trap();
    // The listing reads back as the bytes it lists, and any bytes as a listing
    // give a message or bytes, never a crash.
    std::vector<unsigned char> back;
    if (rows > 0 && (bmplist::parse_listing(listing, back) || std::string(back.begin(), back.end()) != packed))
        __builtin_trap();
    bmplist::parse_listing(bitmap, back);

    std::string preview;
    for (std::size_t k = rows; k-- > 0;) {
        char line[bmplist::preview_line_max];
        preview.append(line, bmplist::preview_line(bytes + 62 + 4 * k, line));
        // Every set pixel reaches something or is in columns 0 to 5, and a byte laid out folds back.
        unsigned char reach[32], row[4];
        bmplist::reach_of_pixels(bytes + 62 + 4 * k, reach);
        for (int p = 0; p < 32; ++p)
            if ((reach[p] == bmplist::reach_clear) == ((bytes[62 + 4 * k + p / 8] >> (7 - p % 8) & 1) != 0) ||
                (reach[p] == bmplist::reach_nothing) != (p < 6 && reach[p] != bmplist::reach_clear))
                __builtin_trap();
        bmplist::lay_out(bytes[62 + 4 * k], row);
        if (bmplist::fold_row(row[0], row[1], row[2], row[3]) != bytes[62 + 4 * k])
            __builtin_trap();
    }
    if (preview != reference::preview(bitmap))
        __builtin_trap();
    return 0;
}
