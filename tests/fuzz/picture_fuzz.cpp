// Any counts a bitmap's rows can give, for the warnings about the picture:
// each has a text and a hint, they come in the order of their kinds, each
// kind once, and of the two "mostly set" kinds only one.
#include "bmplist.h"

#include <cstring>

namespace {

std::uint64_t take(const std::uint8_t*& data, std::size_t& size)
{
    std::uint64_t v = 0;
    const std::size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Counts as count_pixels makes them: rows of a file below 2^58 bytes (more
    // than any file system holds), a width from 1 to 32, no more set pixels
    // or rows of a kind than there are.
    bmplist::picture_counts counts;
    counts.rows = static_cast<std::int64_t>(take(data, size) >> 8);
    counts.width = static_cast<std::int64_t>(take(data, size) % 32 + 1);
    const std::uint64_t most = static_cast<std::uint64_t>(counts.rows) * static_cast<std::uint64_t>(counts.width);
    counts.set_pixels = static_cast<std::int64_t>(most == 0 ? 0 : take(data, size) % (most + 1));
    counts.early_rows = static_cast<std::int64_t>(take(data, size) % static_cast<std::uint64_t>(counts.rows + 1));
    counts.blurred_rows = static_cast<std::int64_t>(take(data, size) % static_cast<std::uint64_t>(counts.rows + 1));
    const std::uint64_t shown = 8 * static_cast<std::uint64_t>(counts.rows - counts.blurred_rows);
    counts.drawn_set = static_cast<std::int64_t>(take(data, size) % (shown + 1));
    counts.past_rows = counts.width == 32 ? 0 : static_cast<std::int64_t>(take(data, size) % static_cast<std::uint64_t>(counts.rows + 1));
    counts.any_bit = counts.set_pixels > 0 || counts.past_rows > 0 || (take(data, size) & 1) != 0;
    const auto warnings = bmplist::describe_picture(counts);
    int last = -1;
    for (const bmplist::warning& w : warnings) {
        const int kind = static_cast<int>(w.kind);
        if (w.text.empty() || w.hint.empty() || kind <= last || w.kind == bmplist::warning_kind::header ||
            (last == static_cast<int>(bmplist::warning_kind::mostly_set) && w.kind == bmplist::warning_kind::mostly_set_on_display))
            __builtin_trap();
        last = kind;
    }
    return 0;
}
