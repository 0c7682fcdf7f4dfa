// bmplist's pictures: a picture file's bytes, held in memory by the caller,
// decoded to RGBA pixels, the same in the command and the page. It opens no
// file, starts no thread and throws nothing; it allocates the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace bmplist {

// The most pixels a picture may have: 4 bytes each, 512 MiB.
inline constexpr std::int64_t max_picture_pixels = std::int64_t{1} << 27;
// The most rows a picture may have once turned.
inline constexpr std::int64_t max_picture_rows = 65535;

// A picture's pixels: R, G, B and straight alpha a pixel, rows top first.
struct rgba_picture {
    std::int64_t width = 0, height = 0;
    std::unique_ptr<unsigned char, decltype(&std::free)> pixels{nullptr, &std::free};
};

// Decodes the picture file of n bytes at bytes, whatever its name (PNG, GIF's
// first frame, JPEG, BMP, TGA, or binary PBM, PGM or PPM), into picture, and
// returns "", or why it cannot as a phrase for "cannot read the picture: ...";
// a picture too large once turned (turned: a quarter turn, its width becomes
// its rows) or damaged is refused before any pixel is decoded. An index past
// a palette takes its last entry, in every format; in a GIF whose last entry
// is the transparent one, that entry's colour, opaque.
std::string decode_picture(const unsigned char* bytes, std::size_t n, bool turned, rgba_picture& picture);

// Returns why decode_picture refuses a picture of width x height pixels for
// its size alone, in its words, or "": for pixels decoded elsewhere (the
// page's browser decodes WebP and AVIF) held to the same limits.
std::string size_refused(std::int64_t width, std::int64_t height, bool turned);

} // namespace bmplist
