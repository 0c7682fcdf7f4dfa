// The checks and mends decode_picture makes on each format but PNG before
// stb_image reads it, and the PBM, PGM and PPM it reads itself.
#include "formats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace bmplist {


buffer allocate(std::size_t n) { return buffer(static_cast<unsigned char*>(std::malloc(n ? n : 1)), &std::free); }

std::uint32_t be32(const unsigned char* p) { return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]; }
std::uint32_t le16(const unsigned char* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
void put_be32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}


buffer splice(const unsigned char* b, std::initializer_list<piece> pieces, std::size_t& copy_n)
{
    copy_n = 0;
    for (const piece& p : pieces)
        copy_n += p.to - p.from + p.pad * p.entry;
    buffer copy = allocate(copy_n);
    unsigned char* o = copy.get();
    for (const piece& p : pieces) {
        if (!o)
            break;
        std::memcpy(o, b + p.from, p.to - p.from);
        o += p.to - p.from;
        for (std::size_t i = 0; i < p.pad; ++i, o += p.entry)
            std::memcpy(o, b + p.to - p.entry, p.entry);
    }
    return copy;
}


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
    // stb takes a compression of 2^31 or more, read as negative, for none.
    if (compression == 1 || compression == 2)
        return "a run-length encoded BMP, which it cannot read";
    if ((compression != 0 && compression != 3) || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return "a kind of BMP it cannot read";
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
    // OS/2's table padded with four entries more, which stb counts short.
    const std::size_t kept = std::min(have, entries), end = table + kept * entry;
    const std::size_t new_offset = os2 ? table + (entries + 4) * entry : offset + (entries - have) * entry;
    copy = os2 ? splice(b, {{0, end, entries + 4 - kept, entry}, {offset, n, 0, 1}}, copy_n)
               : splice(b, {{0, end, entries - kept, entry}, {end, n, 0, 1}}, copy_n);
    if (!copy)
        return no_memory(w, h);
    for (int i = 0; i < 4; ++i)
        copy.get()[10 + i] = static_cast<unsigned char>(new_offset >> (8 * i));
    return "";
}

namespace {

// How many pixels the LZW raster at b[at] (its code size byte, then its data
// blocks) gives, up to most, read as stb reads it: stb leaves the rest of a
// frame whose data end early as it was, which the page would list as drawn.
std::int64_t gif_raster_pixels(const unsigned char* b, std::size_t n, std::size_t at, std::int64_t most)
{
    const unsigned size = at < n ? b[at++] : 13;
    if (size > 12)
        return most;  // stb refuses it
    const std::int32_t clear = 1 << size;
    std::vector<std::int64_t> length(8193, 1);
    std::int32_t codesize = size + 1, avail = clear + 2, oldcode = -1, bits = 0, valid = 0;
    std::int64_t out = 0;
    for (std::size_t len = 0; out < most;) {
        if (valid < codesize) {
            if (len == 0 && (at >= n || (len = b[at++]) == 0))
                return out;
            if (at >= n)
                return out;
            --len;
            bits |= static_cast<std::int32_t>(b[at++]) << valid;
            valid += 8;
            continue;
        }
        const std::int32_t code = bits & ((1 << codesize) - 1);
        bits >>= codesize;
        valid -= codesize;
        if (code == clear) {
            codesize = size + 1, avail = clear + 2, oldcode = -1;
        } else if (code == clear + 1 || code > avail || (oldcode < 0 && code == avail)) {
            return code == clear + 1 ? out : most;  // the end, or stb refuses it
        } else {
            if (oldcode >= 0) {
                if (avail >= 8192)
                    return most;  // stb refuses it
                length[static_cast<std::size_t>(avail)] = length[static_cast<std::size_t>(oldcode)] + 1;
                ++avail;
            }
            out += code < clear ? 1 : length[static_cast<std::size_t>(code)];
            if ((avail & ((1 << codesize) - 1)) == 0 && avail <= 0x0FFF)
                ++codesize;
            oldcode = code;
        }
    }
    return out;
}

} // namespace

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
        const std::int64_t pixels = std::int64_t{le16(b + local_flags - 4)} * le16(b + local_flags - 2);
        if (gif_raster_pixels(b, n, local_end, pixels) < pixels)
            return pixels_cut;
        break;
    }
    const std::size_t global_pad = global ? 256 - global : 0, local_pad = local ? 256 - local : 0;
    if (global_pad + local_pad == 0)
        return "";
    copy = splice(b, {{0, global_end, global_pad, 3}, {global_end, local_end, local_pad, 3}, {local_end, n, 0, 1}}, copy_n);
    if (!copy)
        return no_memory(le16(b + 6), le16(b + 8));
    copy.get()[10] = static_cast<unsigned char>(b[10] | (global ? 7 : 0));
    copy.get()[local_flags + 3 * global_pad] = static_cast<unsigned char>(b[local_flags] | (local ? 7 : 0));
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
    copy = splice(b, {{0, map_end, most - map_len, entry}, {map_end, n, 0, 1}}, copy_n);
    if (!copy)
        return no_memory(w, h);
    copy.get()[5] = static_cast<unsigned char>(most);
    copy.get()[6] = static_cast<unsigned char>(most >> 8);
    return "";
}

// stb 2.27 writes past its Huffman table where a DHT's counts add up to more
// than 256, even for its size; and a JPEG cut in its scan is known by its
// markers, walked to EOI.
std::string jpeg_markers(const unsigned char* b, std::size_t n, std::int64_t& scans)
{
    scans = 0;
    bool scanned = false;
    for (std::size_t pos = 2;;) {
        while (pos < n && b[pos] == 0xFF)
            ++pos;
        const unsigned m = pos < n ? b[pos++] : 0;
        if (m == 0xD9)
            return scanned ? "" : "it has no pixel data";
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (n - pos < 2)
            return scanned ? pixels_cut : cut;
        const std::size_t len = std::size_t{b[pos]} << 8 | b[pos + 1], end = std::min(pos + len, n);
        for (std::size_t t = pos + 2; m == 0xC4 && t < end;) {
            std::size_t codes = 0;
            for (std::size_t i = 1; i <= 16 && t + i < n; ++i)  // stb reads the 16 counts past the segment too
                codes += b[t + i];
            if (codes > 256)
                return "its Huffman tables are damaged";
            t += 17 + codes;
        }
        if (len < 2 || n - pos < len)
            return scanned ? pixels_cut : cut;
        pos += len;
        if (m == 0xDA) {
            scanned = true;
            ++scans;
            while (pos < n && !(b[pos] == 0xFF && pos + 1 < n && b[pos + 1] != 0 && (b[pos + 1] < 0xD0 || b[pos + 1] > 0xD7)))
                ++pos;
        }
        while (pos < n && b[pos] != 0xFF)  // stb passes over such bytes too
            ++pos;
    }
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

} // namespace bmplist
