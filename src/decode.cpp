// stb_image decodes; what it does not check, or reads from memory it never
// wrote, is checked or mended here first, so that a picture's pixels depend on
// its bytes alone and a damaged or hostile file costs no more than its size.
#include "decode.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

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

using buffer = std::unique_ptr<unsigned char, decltype(&std::free)>;

buffer allocate(std::size_t n) { return buffer(static_cast<unsigned char*>(std::malloc(n ? n : 1)), &std::free); }

std::uint32_t be32(const unsigned char* p) { return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]; }
std::uint32_t le16(const unsigned char* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
void put_be32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

constexpr const char* cut = "it is cut short";
constexpr const char* pixels_cut = "its pixel data are cut short";

std::string commas(std::int64_t v)
{
    const std::string digits = std::to_string(v);
    std::string s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            s += ',';
        s += digits[i];
    }
    return s;
}

std::string size_of(std::int64_t w, std::int64_t h) { return std::to_string(w) + " x " + std::to_string(h) + " pixels"; }
std::string no_memory(std::int64_t w, std::int64_t h) { return "not enough memory for its " + size_of(w, h); }

// Before any pixel: the pixels once turned are what the rest of bmplist holds.
std::string check_size(std::int64_t w, std::int64_t h, bool turned)
{
    if (w <= 0 || h <= 0)
        return "it has no pixels";
    if (w > max_picture_pixels / h)
        return size_of(w, h) + ", more than the " + commas(max_picture_pixels) + " a picture may have";
    const std::int64_t rows = turned ? w : h;
    if (rows > max_picture_rows)
        return size_of(w, h) + ": " + commas(rows) + (turned ? " rows once turned" : " rows") + ", more than the " +
               commas(max_picture_rows) + " a picture may have";
    return "";
}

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
    std::size_t pos = 8, idat_n = 0, plte_n = 0, trns_n = 0;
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
        } else if (type == tag("tRNS")) {
            if (color == 3 && plte_n && len > plte_n)
                return "its tRNS chunk is longer than its palette";
            trns_n = len;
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
    const bool pad_trns = trns_n == plte_n;
    copy_n = n + (256 - plte_n) * 3 + (pad_trns ? 256 - trns_n : 0);
    copy = allocate(copy_n);
    if (!copy)
        return no_memory(w, h);
    std::memcpy(copy.get(), b, 8);
    unsigned char* o = copy.get() + 8;
    for (pos = 8; pos < n; pos += 12 + be32(b + pos)) {
        const std::size_t len = be32(b + pos);
        const std::uint32_t type = be32(b + pos + 4);
        const std::size_t entry = type == tag("PLTE") ? 3 : 1;
        if (type != tag("PLTE") && !(type == tag("tRNS") && pad_trns)) {
            std::memcpy(o, b + pos, len + 12);
            o += len + 12;
            continue;
        }
        put_be32(o, static_cast<std::uint32_t>(256 * entry));
        std::memcpy(o + 4, b + pos + 4, 4 + len);
        for (std::size_t i = len; i < 256 * entry; i += entry)
            std::memcpy(o + 8 + i, b + pos + 8 + len - entry, entry);
        put_be32(o + 8 + 256 * entry, crc32(o + 4, 4 + 256 * entry));
        o += 12 + 256 * entry;
    }
    return "";
}

// stb reads an index past a BMP's colour table from a stack array it never
// filled; and it counts an OS/2 table four entries short (offset less 38,
// where the table starts at 26), which 12 bytes more before the pixels put right.
std::string check_bmp(const unsigned char* b, std::size_t n, bool turned, buffer& copy, std::size_t& copy_n)
{
    if (n < 18)
        return cut;
    const std::size_t offset = le32(b + 10), hsz = le32(b + 14);
    if (hsz != 12 && hsz != 40 && hsz != 56 && hsz != 108 && hsz != 124)
        return "a kind of BMP it cannot read";
    if (n < 14 + hsz)
        return cut;
    const bool os2 = hsz == 12;
    const std::int64_t w = os2 ? le16(b + 18) : le32(b + 18);
    const std::int64_t signed_h = os2 ? le16(b + 20) : static_cast<std::int32_t>(le32(b + 22));
    const std::int64_t h = signed_h < 0 ? -signed_h : signed_h;
    const int bpp = static_cast<int>(le16(b + (os2 ? 24 : 28)));
    const std::uint32_t compression = os2 ? 0 : le32(b + 30);
    if (std::string r = check_size(w, h, turned); !r.empty())
        return r;
    if ((compression != 0 && compression != 3) || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return "";  // stb refuses them, before any pixel
    const std::int64_t stride = (w * bpp + 31) / 32 * 4;
    if (offset > n || static_cast<std::int64_t>(n - offset) < (h - 1) * stride + (w * bpp + 7) / 8)
        return pixels_cut;
    if (bpp > 8)
        return "";
    const std::size_t entries = std::size_t{1} << bpp, entry = os2 ? 3 : 4, table = 14 + hsz;
    const std::size_t have = offset >= table + entry ? (offset - table) / entry : 0;
    if (have == 0)
        return "its colour table is missing";
    if (have >= entries + (os2 ? 4 : 0))
        return "";
    const std::size_t kept = have < entries ? have : entries;
    const std::size_t new_offset = table + entries * entry + (os2 ? 12 : offset - table - kept * entry);
    copy_n = new_offset + (n - offset);
    copy = allocate(copy_n);
    if (!copy)
        return no_memory(w, h);
    unsigned char* o = copy.get();
    std::memcpy(o, b, table + kept * entry);
    for (std::size_t i = kept; i < entries; ++i)
        std::memcpy(o + table + i * entry, b + table + (kept - 1) * entry, entry);
    const std::size_t gap = new_offset - table - entries * entry;
    if (os2)
        std::memset(o + table + entries * entry, 0, gap);
    else
        std::memcpy(o + table + entries * entry, b + table + kept * entry, gap);
    std::memcpy(o + new_offset, b + offset, n - offset);
    for (int i = 0; i < 4; ++i)
        o[10 + i] = static_cast<unsigned char>(new_offset >> (8 * i));
    return "";
}

// GIF's data blocks up to the first image, whose pixel data must end before
// the file does (stb reads zeros past it); its colour tables padded to 256
// entries with their last (stb gives an index past them transparent black).
std::string check_gif(const unsigned char* b, std::size_t n, bool turned, buffer& copy, std::size_t& copy_n)
{
    if (n < 13)
        return cut;
    if (std::string r = check_size(le16(b + 6), le16(b + 8), turned); !r.empty())
        return r;
    std::size_t pos = 13, global = 0, local = 0, global_end = 13, local_end = 0, local_flags = 0;
    const auto table = [&](unsigned flags, std::size_t& size) {
        size = flags & 0x80 ? std::size_t{2} << (flags & 7) : 0;
        if (n - pos < 3 * size)
            return false;
        pos += 3 * size;
        return true;
    };
    const auto blocks = [&] {
        for (;;) {
            if (pos >= n)
                return false;
            const std::size_t len = b[pos++];
            if (len == 0)
                return true;
            if (n - pos < len)
                return false;
            pos += len;
        }
    };
    if (!table(b[10], global))
        return cut;
    global_end = pos;
    for (;;) {
        if (pos >= n)
            return cut;
        const unsigned char kind = b[pos++];
        if (kind == 0x3B)
            return "it has no image";
        if (kind == 0x21) {
            if (++pos > n || !blocks())
                return cut;
            continue;
        }
        if (kind != 0x2C)
            return "";  // stb refuses it
        if (n - pos < 9)
            return cut;
        local_flags = pos + 8;
        pos += 9;
        if (!table(b[local_flags], local))
            return cut;
        local_end = pos++;
        if (pos > n || !blocks())
            return pixels_cut;
        break;
    }
    const std::size_t global_pad = global ? (256 - global) * 3 : 0, local_pad = local ? (256 - local) * 3 : 0;
    if (global_pad + local_pad == 0)
        return "";
    copy_n = n + global_pad + local_pad;
    copy = allocate(copy_n);
    if (!copy)
        return no_memory(le16(b + 6), le16(b + 8));
    unsigned char* o = copy.get();
    const auto take = [&](std::size_t from, std::size_t to, std::size_t pad) {
        std::memcpy(o, b + from, to - from);
        o += to - from;
        for (std::size_t i = 0; i < pad; i += 3, o += 3)
            std::memcpy(o, b + to - 3, 3);
    };
    take(0, global_end, global_pad);
    take(global_end, local_end, local_pad);
    take(local_end, n, 0);
    copy.get()[10] = static_cast<unsigned char>(b[10] | (global ? 7 : 0));
    copy.get()[local_flags + global_pad] = static_cast<unsigned char>(b[local_flags] | (local ? 7 : 0));
    return "";
}

// stb has TGA no signature, so the header must look like one as stb tests it.
bool is_tga(const unsigned char* b, std::size_t n)
{
    if (n < 18 || b[1] > 1 || le16(b + 12) == 0 || le16(b + 14) == 0)
        return false;
    const int type = b[2], map_bits = b[7], bits = b[16];
    const auto any = [](int v) { return v == 8 || v == 15 || v == 16 || v == 24 || v == 32; };
    if (b[1] == 1)
        return (type == 1 || type == 9) && any(map_bits) && (bits == 8 || bits == 16);
    return (type == 2 || type == 3 || type == 10 || type == 11) && any(bits);
}

// stb leaves a cut TGA's rows as malloc gave them, reads zeros past a cut run
// and gives an index past the colour map entry 0: here the data are walked,
// and the map padded with its last entry (to 65,535 for 16-bit indices, the
// most its header can say).
std::string check_tga(const unsigned char* b, std::size_t n, bool turned, buffer& copy, std::size_t& copy_n)
{
    const std::int64_t w = le16(b + 12), h = le16(b + 14);
    if (std::string r = check_size(w, h, turned); !r.empty())
        return r;
    const bool mapped = b[1] == 1, runs = b[2] >= 8;
    const std::size_t map_len = le16(b + 5), map_bits = b[7], bits = b[16];
    const std::size_t entry = map_bits == 15 ? 2 : (map_bits + 7) / 8, pixel = (bits + 7) / 8;
    const std::size_t map_at = 18 + b[0] + (mapped ? le16(b + 3) : 0), map_end = map_at + (mapped ? map_len * entry : 0);
    if (mapped && map_len == 0)
        return "";  // stb refuses it
    if (map_end > n)
        return cut;
    const std::int64_t count = w * h;
    if (!runs && static_cast<std::int64_t>((n - map_end) / pixel) < count)
        return pixels_cut;
    std::size_t pos = map_end;
    for (std::int64_t done = 0; runs && done < count;) {
        if (pos >= n)
            return pixels_cut;
        const unsigned c = b[pos++];
        const std::int64_t k = std::min<std::int64_t>(1 + (c & 127), count - done);
        const std::size_t need = c & 0x80 ? pixel : static_cast<std::size_t>(k) * pixel;
        if (n - pos < need)
            return pixels_cut;
        pos += need;
        done += k;
    }
    const std::size_t most = bits == 8 ? 256 : 65535;
    if (!mapped || map_len >= most)
        return "";
    copy_n = n + (most - map_len) * entry;
    copy = allocate(copy_n);
    if (!copy)
        return no_memory(w, h);
    unsigned char* o = copy.get();
    std::memcpy(o, b, map_end);
    for (std::size_t i = map_len; i < most; ++i)
        std::memcpy(o + map_at + i * entry, b + map_end - entry, entry);
    std::memcpy(o + map_at + most * entry, b + map_end, n - map_end);
    o[5] = static_cast<unsigned char>(most);
    o[6] = static_cast<unsigned char>(most >> 8);
    return "";
}

// stb decodes a JPEG cut in its scan as if the rest were grey; a whole one has
// an end marker after its first scan, where no other FF D9 can be.
std::string check_jpeg(const unsigned char* b, std::size_t n, bool turned)
{
    int x = 0, y = 0, c = 0;
    if (!stbi_info_from_memory(b, static_cast<int>(n), &x, &y, &c))
        return "";  // stb's load says why
    if (std::string r = check_size(x, y, turned); !r.empty())
        return r;
    for (std::size_t pos = 2; pos + 1 < n;) {
        if (b[pos] != 0xFF)
            return "";
        while (pos < n && b[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            break;
        const unsigned m = b[pos++];
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8))
            continue;
        if (m == 0xDA) {
            for (; pos + 1 < n; ++pos)
                if (b[pos] == 0xFF && b[pos + 1] == 0xD9)
                    return "";
            return pixels_cut;
        }
        if (pos + 2 > n)
            break;
        pos += (std::size_t{b[pos]} << 8) + b[pos + 1];
    }
    return cut;
}

// PBM, PGM and PPM are read here: stb reads no PBM, leaves a cut one's pixels
// as malloc gave them, and takes every maxval for 255 or 65535.
std::string decode_pnm(const unsigned char* b, std::size_t n, bool turned, rgba_picture& picture)
{
    const char kind = static_cast<char>(b[1]);
    const std::string name = kind == '1' || kind == '4' ? "PBM" : kind == '2' || kind == '5' ? "PGM" : "PPM";
    if (kind <= '3')
        return "a plain (ASCII) " + name + "; save it as binary (raw)";
    std::size_t pos = 2;
    const auto space = [&](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    const auto number = [&]() -> std::int64_t {
        const std::size_t start = pos;
        while (pos < n && (space(b[pos]) || b[pos] == '#'))
            if (b[pos++] == '#')
                while (pos < n && b[pos] != '\n' && b[pos] != '\r')
                    ++pos;
        std::int64_t v = 0;
        const std::size_t digits = pos;
        for (; pos < n && b[pos] >= '0' && b[pos] <= '9'; ++pos)
            v = v > (std::int64_t{1} << 40) ? v : v * 10 + (b[pos] - '0');
        return pos == digits || digits == start ? -1 : v;
    };
    const std::int64_t w = number(), h = number(), maxval = kind == '4' ? 1 : number();
    if (w < 0 || h < 0 || maxval <= 0 || maxval > 65535 || pos >= n || !space(b[pos]))
        return pos >= n ? cut : "its header is damaged";
    ++pos;
    if (std::string r = check_size(w, h, turned); !r.empty())
        return r;
    const int wide = maxval > 255 ? 2 : 1, samples = kind == '6' ? 3 : 1;
    const std::int64_t row = kind == '4' ? (w + 7) / 8 : w * samples * wide;
    if (static_cast<std::int64_t>((n - pos) / static_cast<std::size_t>(row)) < h)
        return pixels_cut;
    buffer out = allocate(static_cast<std::size_t>(w * h * 4));
    if (!out)
        return no_memory(w, h);
    unsigned char* o = out.get();
    for (std::int64_t y = 0; y < h; ++y) {
        const unsigned char* r = b + pos + y * row;
        for (std::int64_t x = 0; x < w; ++x, o += 4) {
            o[3] = 255;
            if (kind == '4') {
                o[0] = o[1] = o[2] = (r[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
                continue;
            }
            for (int s = 0; s < 3; ++s) {
                const unsigned char* p = r + (x * samples + (samples == 3 ? s : 0)) * wide;
                const std::int64_t v = std::min<std::int64_t>(wide == 2 ? p[0] << 8 | p[1] : p[0], maxval);
                // 65535 as stb takes a 16-bit PNG, so the two give the same bytes.
                o[s] = static_cast<unsigned char>(maxval == 65535 ? v >> 8 : (v * 255 + maxval / 2) / maxval);
            }
        }
    }
    picture.width = w;
    picture.height = h;
    picture.pixels = std::move(out);
    return "";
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
