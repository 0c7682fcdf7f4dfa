// What decode_picture shares between its files: the byte helpers and the
// checks it makes on each format but PNG before stb_image reads it. Each check
// returns "" or why the picture is refused, as decode_picture does.
#pragma once

#include "decode.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace bmplist {

using buffer = std::unique_ptr<unsigned char, decltype(&std::free)>;

inline constexpr const char* cut = "it is cut short";
inline constexpr const char* pixels_cut = "its pixel data are cut short";

// Returns n bytes from malloc (one where n is 0), or none.
buffer allocate(std::size_t n);
// Return the big-endian 32-bit and little-endian 16- and 32-bit numbers at p.
std::uint32_t be32(const unsigned char* p);
std::uint32_t le16(const unsigned char* p);
std::uint32_t le32(const unsigned char* p);
// Writes v at p, big-endian.
void put_be32(unsigned char* p, std::uint32_t v);

// A piece of a copy: bytes from to to of the original, then pad copies of the entry of entry bytes it ends with.
struct piece {
    std::size_t from, to, pad, entry;
};
// Returns the copy of b the pieces make, and its size in copy_n: a palette made longer with its last entry.
buffer splice(const unsigned char* b, std::initializer_list<piece> pieces, std::size_t& copy_n);

// Returns v in decimal with a comma between each three digits.
std::string commas(std::int64_t v);
// Returns "W x H pixels".
std::string size_of(std::int64_t w, std::int64_t h);
// Returns the reason for a picture of w x h pixels that memory cannot hold.
std::string no_memory(std::int64_t w, std::int64_t h);
// Returns why a picture of w x h pixels is too large once turned, or "".
std::string check_size(std::int64_t w, std::int64_t h, bool turned);

// Check a BMP, a GIF's first image and a TGA (which is_tga tells) of n bytes at
// b; where a palette must be made longer, put the mended file in copy.
std::string check_bmp(const unsigned char* b, std::size_t n, bool turned, buffer& copy, std::size_t& copy_n);
std::string check_gif(const unsigned char* b, std::size_t n, bool turned, buffer& copy, std::size_t& copy_n);
bool is_tga(const unsigned char* b, std::size_t n);
std::string check_tga(const unsigned char* b, std::size_t n, bool turned, buffer& copy, std::size_t& copy_n);
// Checks a JPEG's markers up to its end marker, and its Huffman tables, and counts its scans.
std::string jpeg_markers(const unsigned char* b, std::size_t n, std::int64_t& scans);
// Decodes a binary PBM, PGM or PPM (a plain one refused) into picture.
std::string decode_pnm(const unsigned char* b, std::size_t n, bool turned, rgba_picture& picture);

} // namespace bmplist
