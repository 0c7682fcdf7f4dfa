// stb_image decodes; what it does not check, or reads from memory it never
// wrote, is checked or mended here first, so that a picture's pixels depend on
// its bytes alone and a damaged or hostile file costs no more than its size.
#include "decode.h"
#include "formats.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <initializer_list>

#if defined(__wasm__)
#define STBI_NO_SIMD
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// stb's own bound would refuse a picture 2^25 pixels wide that ours lets through.
#define STBI_MAX_DIMENSIONS (1 << 27)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace bmplist {

namespace {

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

std::uint32_t crc32(const unsigned char* p, std::size_t n)
{
    std::uint32_t c = 0xFFFFFFFFu;
    while (n--)
        c = crc_table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::uint32_t adler32(const unsigned char* p, std::size_t n)
{
    std::uint32_t a = 1, b = 0;
    while (n > 0) {
        // 5552 bytes are the most whose sums cannot pass 2^32 before the modulo.
        const std::size_t k = n < 5552 ? n : 5552;
        for (std::size_t i = 0; i < k; ++i) {
            a += p[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        p += k;
        n -= k;
    }
    return b << 16 | a;
}

// stb's terse reasons, where they have a plainer one; stb's own otherwise.
std::string stb_reason(const std::string& s, std::int64_t w, std::int64_t h)
{
    if (s == "outofmem")
        return no_memory(w, h);
    if (s == "BMP RLE")
        return "a run-length encoded BMP, which it cannot read";
    if (s == "BMP JPEG/PNG" || s == "unknown BMP")
        return "a kind of BMP it cannot read";
    if (s == "tRNS before PLTE" || s == "tRNS after IDAT")
        return "its chunks are out of order";
    return s.empty() ? "it is damaged" : "it is damaged (" + s + ")";
}

bool printable(const unsigned char* t)
{
    for (int i = 0; i < 4; ++i)
        if (!((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z')))
            return false;
    return true;
}

constexpr std::uint32_t tag(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

// stb checks neither CRCs nor the zlib checksum, and inflates into a buffer
// that grows as the stream asks: here the stream is inflated first into
// exactly the bytes the header gives, so a bomb stops at its own size. A
// palette is padded to 256 entries with its last, as stb reads an index past
// it from a stack array it never filled.
std::string check_png(const unsigned char* b, std::size_t n, bool turned, buffer& copy, std::size_t& copy_n)
{
    std::int64_t w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    std::size_t pos = 8, idat_n = 0, plte_n = 0, trns_n = 0, plte_at = 0, trns_at = 0;
    for (bool end = false; !end;) {
        if (pos == n && pos > 8)
            return "it has no IEND chunk";
        if (n - pos < 12 || be32(b + pos) > n - pos - 12)
            return cut;
        const std::size_t len = be32(b + pos);
        const unsigned char* t = b + pos + 4;
        const unsigned char* d = t + 4;
        if (crc32(t, len + 4) != be32(d + len))
            return printable(t) ? "its " + std::string(t, t + 4) + " chunk's CRC is wrong" : "a chunk's CRC is wrong";
        const std::uint32_t type = be32(t);
        if (pos == 8 && type != tag("IHDR"))
            return "its first chunk is not IHDR";
        if (type == tag("IHDR")) {
            if (pos != 8)
                return "it has a second IHDR chunk";
            w = be32(d), h = be32(d + 4), depth = d[8], color = d[9], interlace = d[12];
            const bool depth_ok = color == 0   ? depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16
                                  : color == 3 ? depth == 1 || depth == 2 || depth == 4 || depth == 8
                                               : (color == 2 || color == 4 || color == 6) && (depth == 8 || depth == 16);
            if (len != 13 || !depth_ok || d[10] != 0 || d[11] != 0 || interlace > 1 || w > INT_MAX || h > INT_MAX)
                return "its IHDR chunk is damaged";
            if (std::string r = check_size(w, h, turned); !r.empty())
                return r;
        } else if (type == tag("PLTE")) {
            if (plte_n)
                return "it has a second PLTE chunk";
            if (len == 0 || len % 3 || len > 768)
                return "its PLTE chunk is damaged";
            plte_n = len / 3;
            plte_at = pos;
        } else if (type == tag("tRNS")) {
            if (color == 3 && plte_n && len > plte_n)
                return "its tRNS chunk is longer than its palette";
            trns_n = len;
            trns_at = pos;
        } else if (type == tag("IDAT")) {
            idat_n += len;
        } else if (type == tag("IEND")) {
            if (pos + 12 + len != n)
                return "it has data after its IEND chunk";
            end = true;
        }
        pos += 12 + len;
    }
    if (color == 3 && !plte_n)
        return "it has no PLTE chunk";
    if (idat_n < 6)
        return "it has no pixel data";

    const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    const std::int64_t bits = std::int64_t{depth} * channels[color];
    const auto rows = [&](std::int64_t pw, std::int64_t ph) { return pw > 0 && ph > 0 ? ph * (1 + (pw * bits + 7) / 8) : 0; };
    std::int64_t expected = rows(w, h);
    if (interlace) {
        static constexpr int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        expected = 0;
        for (const auto& p : adam7)
            expected += rows((w - p[0] + p[2] - 1) / p[2], (h - p[1] + p[3] - 1) / p[3]);
    }
    // Deflate gives at most 1032 bytes a byte it reads (258 a length-distance
    // pair of two one-bit codes): fewer IDAT bytes cannot make the picture.
    if (expected / 1032 > static_cast<std::int64_t>(idat_n))
        return "its data cannot fill its " + size_of(w, h);
    if (expected > INT_MAX)
        return size_of(w, h) + ", more than stb_image can decode";
    buffer out = allocate(static_cast<std::size_t>(expected)), idat = allocate(idat_n);
    if (!out || !idat)
        return no_memory(w, h);
    std::size_t at = 0;
    for (pos = 8; pos < n; pos += 12 + be32(b + pos))
        if (be32(b + pos + 4) == tag("IDAT")) {
            std::memcpy(idat.get() + at, b + pos + 8, be32(b + pos));
            at += be32(b + pos);
        }
    const int got = stbi_zlib_decode_buffer(reinterpret_cast<char*>(out.get()), static_cast<int>(expected),
                                            reinterpret_cast<const char*>(idat.get()), static_cast<int>(idat_n));
    if (got < 0) {
        const std::string r = stbi_failure_reason();
        return r == "output buffer limit" ? "its pixel data are longer than its size"
               : r == "read past buffer"  ? pixels_cut
                                          : "its pixel data are damaged";
    }
    if (got < expected)
        return pixels_cut;
    if (adler32(out.get(), static_cast<std::size_t>(expected)) != be32(idat.get() + idat_n - 4))
        return "its zlib checksum is wrong";

    if (color != 3 || plte_n == 256)
        return "";
    // stb checks no CRC: the longer chunks keep their old ones.
    const bool pad_trns = trns_n == plte_n && trns_at > plte_at;
    const std::size_t plte_end = plte_at + 8 + plte_n * 3, trns_end = pad_trns ? trns_at + 8 + trns_n : plte_end;
    copy = splice(b, {{0, plte_end, 256 - plte_n, 3}, {plte_end, trns_end, pad_trns ? 256 - trns_n : 0, 1}, {trns_end, n, 0, 1}}, copy_n);
    if (!copy)
        return no_memory(w, h);
    put_be32(copy.get() + plte_at, 768);
    if (pad_trns)
        put_be32(copy.get() + trns_at + (256 - plte_n) * 3, 256);
    return "";
}
std::string check_jpeg(const unsigned char* b, std::size_t n, bool turned)
{
    std::int64_t scans = 0;
    const std::string markers = jpeg_markers(b, n, scans);
    if (markers == "its Huffman tables are damaged")
        return markers;
    int x = 0, y = 0, c = 0;
    if (!stbi_info_from_memory(b, static_cast<int>(n), &x, &y, &c))
        return "";  // stb's load says why
    if (std::string r = check_size(x, y, turned); !r.empty())
        return r;
    // Each scan of a progressive JPEG passes over every pixel: 2,000 scans of 8000 x 8000 took stb 199 s.
    // 2^32 pixel passes take it about 7 s; an ordinary picture takes fewer than 20 scans.
    if (scans * x * y > std::int64_t{1} << 32)
        return commas(scans) + " scans of " + size_of(x, y) + ", more work than a picture may take";
    return markers;
}
} // namespace

std::string size_refused(std::int64_t width, std::int64_t height, bool turned) { return check_size(width, height, turned); }

std::string decode_picture(const unsigned char* bytes, std::size_t n, bool turned, rgba_picture& picture)
{
    picture.width = picture.height = 0;
    picture.pixels.reset();
    if (n == 0)
        return "an empty file";
    // The padded copies grow a file by at most 256 KiB; stb takes an int.
    const std::size_t most = INT_MAX - (std::size_t{1} << 20);
    if (n > most)
        return "a file of " + commas(static_cast<std::int64_t>(n)) + " bytes, more than the " +
               commas(static_cast<std::int64_t>(most)) + " a picture's file may have";
    const auto starts = [&](const char* s, std::size_t k) { return n >= k && std::memcmp(bytes, s, k) == 0; };
    buffer copy(nullptr, &std::free);
    std::size_t copy_n = 0;
    std::string r;
    if (starts("\x89PNG\r\n\x1a\n", 8))
        r = check_png(bytes, n, turned, copy, copy_n);
    else if (starts("GIF87a", 6) || starts("GIF89a", 6))
        r = check_gif(bytes, n, turned, copy, copy_n);
    else if (starts("\xFF\xD8", 2))
        r = check_jpeg(bytes, n, turned);
    else if (starts("BM", 2))
        r = check_bmp(bytes, n, turned, copy, copy_n);
    else if (n >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6')
        return decode_pnm(bytes, n, turned, picture);
    else if (is_tga(bytes, n))
        r = check_tga(bytes, n, turned, copy, copy_n);
    else
        return "not a PNG, GIF, JPEG, BMP, TGA, PBM, PGM or PPM file";
    if (!r.empty())
        return r;
    const unsigned char* p = copy ? copy.get() : bytes;
    int w = 0, h = 0, c = 0;
    unsigned char* pixels = stbi_load_from_memory(p, static_cast<int>(copy ? copy_n : n), &w, &h, &c, 4);
    if (!pixels) {
        const char* why = stbi_failure_reason();
        const std::string s = why ? why : "";
        int x = 0, y = 0;
        stbi_info_from_memory(p, static_cast<int>(copy ? copy_n : n), &x, &y, &c);
        return stb_reason(s, x, y);
    }
    picture.width = w;
    picture.height = h;
    picture.pixels.reset(pixels);
    return "";
}

} // namespace bmplist
