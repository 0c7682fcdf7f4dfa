// Any bytes as display.bmp, converted, listed and previewed on in-memory files
// by the stages themselves, against the plain reference: display.out,
// display.txt, the preview and the pixel counts must be its to the byte.
#include "bitmap_header.h"
#include "bmplist.h"
#include "stream.h"

#include "../reference.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// An in-memory file to read: a copy of bytes.
bmplist::run_stream reading(std::string& bytes, const char* name)
{
    bmplist::run_stream s;
    s.file = fmemopen(bytes.data(), bytes.size(), "rb");
    s.name = name;
    s.size = static_cast<std::int64_t>(bytes.size());
    return s;
}

// An in-memory file to write, whose bytes are at buffer once it is closed.
struct written {
    char* buffer = nullptr;
    std::size_t size = 0;
    bmplist::run_stream s;
    explicit written(const char* name)
    {
        s.file = open_memstream(&buffer, &size);
        s.name = name;
        s.writing = true;
    }
    ~written() { std::free(buffer); }
    std::string bytes() const { return std::string(buffer, size); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // fmemopen takes no empty buffer; an empty bitmap is a black-box case.
    if (size == 0)
        return 0;
    std::string bitmap(reinterpret_cast<const char*>(data), size);

    bmplist::run_stream bitmap_in = reading(bitmap, "display.bmp");
    written packed_out("display.out");
    bmplist::bitmap_facts facts;
    bmplist::convert_rows(bitmap_in, packed_out.s, facts);
    if (!bmplist::close_stream(bitmap_in) || !bmplist::close_stream(packed_out.s))
        __builtin_trap();
    std::string packed = packed_out.bytes();
    if (packed != reference::packed(bitmap))
        __builtin_trap();

    const reference::pixel_count count = reference::count_pixels(bitmap);
    const std::size_t head = size < 62 ? size : 62;
    if (facts.head_size != head || facts.rows != static_cast<std::int64_t>(packed.size()) ||
        facts.width != count.width || facts.set_pixels != count.set || facts.early_rows != count.early_rows ||
        facts.any_bit != count.any)
        __builtin_trap();
    bmplist::bitmap_warning w[bmplist::picture_warnings_max];
    bmplist::describe_picture(facts, w);

    if (packed.empty())
        return 0;
    bmplist::run_stream packed_in = reading(packed, "display.out");
    written listing_out("display.txt");
    bmplist::write_listing(packed_in, listing_out.s);
    if (!bmplist::close_stream(packed_in) || !bmplist::close_stream(listing_out.s))
        __builtin_trap();
    if (listing_out.bytes() != reference::listing(packed))
        __builtin_trap();

    bmplist::run_stream again = reading(bitmap, "display.bmp");
    bmplist::run_stream packed_again = reading(packed, "display.out");
    written preview_out("standard output");
    bmplist::write_preview(again, packed_again, preview_out.s);
    if (!bmplist::close_stream(again) || !bmplist::close_stream(packed_again) || !bmplist::close_stream(preview_out.s))
        __builtin_trap();
    if (preview_out.bytes() != reference::preview(bitmap))
        __builtin_trap();
    return 0;
}
