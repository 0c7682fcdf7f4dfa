// decode_picture against pictures made here byte by byte: a small PNG writer
// (stored deflate blocks, its own CRC and Adler-32), PBM, BMP, GIF, TGA and
// JPEG bytes, and the reasons each damage is refused with.
#include "decode.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

int passed = 0, failed = 0;

void check(bool ok, const std::string& what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL %s\n", what.c_str());
    }
}

using bytes = std::string;

void be32(bytes& s, std::uint32_t v)
{
    for (int i = 24; i >= 0; i -= 8)
        s += static_cast<char>(v >> i);
}
void le16(bytes& s, unsigned v) { s += static_cast<char>(v), s += static_cast<char>(v >> 8); }
void le32(bytes& s, std::uint32_t v) { le16(s, v & 0xFFFF), le16(s, v >> 16); }

// Bit by bit, unlike decode.cpp's table.
std::uint32_t crc(const bytes& s)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

std::uint32_t adler(const bytes& s)
{
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : s)
        a = (a + c) % 65521, b = (b + a) % 65521;
    return b << 16 | a;
}

bytes chunk(const char* type, const bytes& data)
{
    bytes s;
    be32(s, static_cast<std::uint32_t>(data.size()));
    const bytes body = type + data;
    s += body;
    be32(s, crc(body));
    return s;
}

// A zlib stream of stored blocks; adler_xor spoils its checksum.
bytes stored(const bytes& raw, std::uint32_t adler_xor = 0)
{
    bytes z = "\x78\x01";
    std::size_t at = 0;
    do {
        const std::size_t k = std::min<std::size_t>(raw.size() - at, 65535);
        z += static_cast<char>(at + k == raw.size());
        le16(z, static_cast<unsigned>(k));
        le16(z, static_cast<unsigned>(~k & 0xFFFF));
        z += raw.substr(at, k);
        at += k;
    } while (at < raw.size());
    be32(z, adler(raw) ^ adler_xor);
    return z;
}

bytes ihdr(std::uint32_t w, std::uint32_t h, int depth, int color, int interlace = 0)
{
    bytes d;
    be32(d, w), be32(d, h);
    d += static_cast<char>(depth), d += static_cast<char>(color), d += '\0', d += '\0', d += static_cast<char>(interlace);
    return chunk("IHDR", d);
}

const bytes signature = "\x89PNG\r\n\x1a\n";

// raw: the rows as the IDAT holds them, each with its filter byte.
bytes png(std::uint32_t w, std::uint32_t h, int depth, int color, const bytes& raw, const bytes& before_idat = "", int interlace = 0)
{
    return signature + ihdr(w, h, depth, color, interlace) + before_idat + chunk("IDAT", stored(raw)) + chunk("IEND", "");
}

bytes flipped(bytes s, std::size_t at)
{
    s[at] = static_cast<char>(s[at] ^ 0x01);
    return s;
}

using pixels = std::vector<unsigned>;  // 0xRRGGBBAA a pixel

struct decode_case {
    std::string name;
    bytes file;
    bool turned;
    std::string reason;  // "" where it decodes
    std::int64_t width = 0, height = 0;
    pixels expected = {};
};

bytes bmp(int bpp, int w, int h, const bytes& palette, const bytes& rows, int header = 40)
{
    bytes s = "BM";
    le32(s, static_cast<std::uint32_t>(14 + header + palette.size() + rows.size()));
    le32(s, 0);
    le32(s, static_cast<std::uint32_t>(14 + header + palette.size()));
    le32(s, static_cast<std::uint32_t>(header));
    if (header == 12) {
        le16(s, static_cast<unsigned>(w)), le16(s, static_cast<unsigned>(h)), le16(s, 1), le16(s, static_cast<unsigned>(bpp));
    } else {
        le32(s, static_cast<std::uint32_t>(w)), le32(s, static_cast<std::uint32_t>(h)), le16(s, 1), le16(s, static_cast<unsigned>(bpp));
        for (int i = 0; i < 6; ++i)
            le32(s, 0);
    }
    return s + palette + rows;
}

bytes tga_header(int map_type, int type, unsigned map_len, int map_bits, unsigned w, unsigned h, int bits)
{
    bytes s;
    s += '\0', s += static_cast<char>(map_type), s += static_cast<char>(type);
    le16(s, 0), le16(s, map_len), s += static_cast<char>(map_bits);
    le16(s, 0), le16(s, 0), le16(s, w), le16(s, h), s += static_cast<char>(bits), s += '\x20';  // rows top first
    return s;
}

// Fills the stack where stb keeps its palettes, so that a palette read past
// what was filled would differ from the first decode's.
void scribble()
{
    volatile unsigned char junk[65536];
    for (std::size_t i = 0; i < sizeof junk; ++i)
        junk[i] = static_cast<unsigned char>(i * 7 + 3);
}

void write_to(void* context, void* data, int size) { static_cast<bytes*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size)); }

} // namespace

// decode_test DIR writes the cases of under 4 KiB to DIR as seeds for
// decode_fuzz, each after a byte that says whether it is turned.
int main(int argc, char** argv)
{
    using namespace std::string_literals;
    std::vector<decode_case> cases;

    cases.push_back({"PNG RGBA 2x2", png(2, 2, 8, 6, "\0\xFF\0\0\xFF\0\xFF\0\x80"s "\0\0\0\xFF\xFF\x0A\x14\x1E\0"s), false, "", 2, 2,
                     {0xFF0000FF, 0x00FF0080, 0x0000FFFF, 0x0A141E00}});
    cases.push_back({"PNG grey 2x1", png(2, 1, 8, 0, "\0\0\xC8"s), false, "", 2, 1, {0x000000FF, 0xC8C8C8FF}});
    // 16 bits come out as their high byte, as stb converts: 0x1234 is 0x12.
    cases.push_back({"PNG 16-bit grey", png(1, 2, 16, 0, "\0\x12\x34\0\xFF\xFF"s), false, "", 1, 2, {0x121212FF, 0xFFFFFFFF}});
    const bytes plte = chunk("PLTE", "\xFF\0\0\0\xFF\0\0\0\xFF"s);
    cases.push_back({"PNG palette and a shorter tRNS", png(3, 1, 8, 3, "\0\0\1\2"s, plte + chunk("tRNS", "\0\x80"s)), false, "", 3, 1,
                     {0xFF000000, 0x00FF0080, 0x0000FFFF}});
    // Indices 5 and 200 are past the two entries: each takes the last, blue,
    // with the alpha tRNS gives it where it covers it (0x40) and opaque where not.
    const bytes two = chunk("PLTE", "\xFF\0\0\0\0\xFF"s);
    cases.push_back({"PNG index past the palette", png(4, 1, 8, 3, "\0\0\1\5\xC8"s, two), false, "", 4, 1,
                     {0xFF0000FF, 0x0000FFFF, 0x0000FFFF, 0x0000FFFF}});
    cases.push_back({"PNG index past the palette, tRNS of all", png(3, 1, 8, 3, "\0\0\1\5"s, two + chunk("tRNS", "\xFF\x40"s)), false, "", 3, 1,
                     {0xFF0000FF, 0x0000FF40, 0x0000FF40}});
    cases.push_back({"PNG index past the palette, tRNS of the first", png(2, 1, 8, 3, "\0\0\x09"s, two + chunk("tRNS", "\0"s)), false, "", 2, 1,
                     {0xFF000000, 0x0000FFFF}});
    // 1 bit a pixel: 0b01100000 gives indices 0, 1, 1 and 0 past a one-entry palette.
    cases.push_back({"PNG 1-bit index past the palette", png(4, 1, 1, 3, "\0\x60"s, chunk("PLTE", "\x0A\x14\x1E"s)), false, "", 4, 1,
                     {0x0A141EFF, 0x0A141EFF, 0x0A141EFF, 0x0A141EFF}});
    // Adam7 on 3 x 3, pixel (x, y) of grey 5 + 10x + 100y: pass 1 holds (0,0);
    // 2 and 3 are empty; 4 holds (2,0); 5 holds (0,2) and (2,2); 6 holds (1,0)
    // and (1,2) a row each; 7 holds row 1, filtered Sub: 105, 115 - 105 = 10, 125 - 115 = 10.
    cases.push_back({"PNG Adam7 3x3", png(3, 3, 8, 0, "\0\x05" "\0\x19" "\0\xCD\xE1" "\0\x0F" "\0\xD7" "\1\x69\x0A\x0A"s, "", 1), false, "", 3, 3,
                     {0x050505FF, 0x0F0F0FFF, 0x191919FF, 0x696969FF, 0x737373FF, 0x7D7D7DFF, 0xCDCDCDFF, 0xD7D7D7FF, 0xE1E1E1FF}});
    const bytes good = png(2, 2, 8, 6, bytes(18, '\0'));
    // Byte 8 of the IDAT chunk's data (signature 8, IHDR 25, IDAT's length and type 8, then 8 in).
    cases.push_back({"PNG bad CRC", flipped(good, 8 + 25 + 8 + 8), false, "its IDAT chunk's CRC is wrong"});
    cases.push_back({"PNG bad Adler-32", signature + ihdr(2, 2, 8, 6) + chunk("IDAT", stored(bytes(18, '\0'), 1)) + chunk("IEND", ""), false,
                     "its zlib checksum is wrong"});
    cases.push_back({"PNG no IEND", good.substr(0, good.size() - 12), false, "it has no IEND chunk"});
    cases.push_back({"PNG cut in a chunk", good.substr(0, good.size() - 20), false, "it is cut short"});
    cases.push_back({"PNG second IHDR", signature + ihdr(2, 2, 8, 6) + ihdr(2, 2, 8, 6) + chunk("IDAT", stored(bytes(18, '\0'))) + chunk("IEND", ""),
                     false, "it has a second IHDR chunk"});
    // 2 x 2 RGBA wants 2 rows of 1 + 8 bytes; the stream holds one.
    cases.push_back({"PNG pixel data cut", png(2, 2, 8, 6, bytes(9, '\0')), false, "its pixel data are cut short"});
    cases.push_back({"PNG first chunk not IHDR", signature + chunk("gAMA", "\0\0\0\1"s) + good.substr(8), false, "its first chunk is not IHDR"});
    // 1-bit grey 16384 x 8192: 8192 rows of 1 + 2048 bytes, 16,785,408 in all,
    // more than 1032 times the IDAT's 11 bytes; a tEXt chunk brings the file to 128.
    bytes claim = signature + ihdr(16384, 8192, 1, 0) + chunk("IDAT", stored(bytes(5, '\0')));
    claim += chunk("tEXt", bytes(128 - claim.size() - 12 - 12, 'x')) + chunk("IEND", "");
    check(claim.size() == 128, "the claiming file is 128 bytes");
    cases.push_back({"PNG 128 bytes claiming 16384 x 8192", claim, false, "its data cannot fill its 16384 x 8192 pixels"});
    {
        bytes zeros(1 << 20, '\0');
        int n = 0;
        unsigned char* z = stbi_zlib_compress(reinterpret_cast<unsigned char*>(zeros.data()), static_cast<int>(zeros.size()), &n, 8);
        const bytes bomb = signature + ihdr(1, 1, 8, 6) + chunk("IDAT", bytes(reinterpret_cast<char*>(z), static_cast<std::size_t>(n))) + chunk("IEND", "");
        STBIW_FREE(z);
        cases.push_back({"PNG zlib bomb: 1x1 of a MiB of zeros", bomb, false, "its pixel data are longer than its size"});
    }
    cases.push_back({"PNG too many pixels", signature + ihdr(16385, 8192, 1, 0) + chunk("IEND", ""), false,
                     "16385 x 8192 pixels, more than the 134,217,728 a picture may have"});
    cases.push_back({"PNG too many rows", signature + ihdr(8, 70000, 1, 0) + chunk("IEND", ""), false,
                     "8 x 70000 pixels: 70,000 rows, more than the 65,535 a picture may have"});
    cases.push_back({"PNG too many rows once turned", signature + ihdr(70000, 8, 1, 0) + chunk("IEND", ""), true,
                     "70000 x 8 pixels: 70,000 rows once turned, more than the 65,535 a picture may have"});
    {
        // 8 x 70000 turned is 8 rows: each row a filter byte and 0x80, one black pixel then white.
        bytes raw;
        for (int i = 0; i < 70000; ++i)
            raw += "\0\x80"s;
        pixels p;
        for (int i = 0; i < 70000; ++i)
            for (int x = 0; x < 8; ++x)
                p.push_back(x == 0 ? 0xFFFFFFFF : 0x000000FF);
        cases.push_back({"PNG 8 x 70000 turned", png(8, 70000, 1, 0, raw), true, "", 8, 70000, p});
    }
    cases.push_back({"PBM P4 2x2", "P4\n# a comment\n2 2\n\x80\x40"s, false, "", 2, 2, {0x000000FF, 0xFFFFFFFF, 0xFFFFFFFF, 0x000000FF}});
    cases.push_back({"PBM P4 cut", "P4 2 2\n\x80"s, false, "its pixel data are cut short"});
    cases.push_back({"PBM plain P1", "P1\n2 2\n1 0\n0 1\n"s, false, "a plain (ASCII) PBM; save it as binary (raw)"});
    // maxval 15: 15 is 255, 5 is 5 * 255 / 15 = 85.
    cases.push_back({"PGM maxval 15", "P5 2 1 15\n\x0F\x05"s, false, "", 2, 1, {0xFFFFFFFF, 0x555555FF}});
    cases.push_back({"PPM cut", "P6 2 1 255\n\1\2\3\4\5"s, false, "its pixel data are cut short"});
    cases.push_back({"an empty file", "", false, "an empty file"});
    cases.push_back({"an unknown format", "hello, world\n", false, "not a PNG, GIF, JPEG, BMP, TGA, PBM, PGM or PPM file"});
    // A 1-bit BMP of one entry (B 10, G 20, R 30): bits 0 and 1 both take it.
    cases.push_back({"BMP index past the colour table", bmp(1, 2, 1, "\x0A\x14\x1E\0"s, "\x40\0\0\0"s), false, "", 2, 1,
                     {0x1E140AFF, 0x1E140AFF}});
    // OS/2's header of 12 bytes, whose table stb counts four entries short.
    cases.push_back({"BMP OS/2 1-bit", bmp(1, 2, 1, "\0\0\xFF\xFF\0\0"s, "\x40\0\0\0"s, 12), false, "", 2, 1, {0xFF0000FF, 0x0000FFFF}});
    {
        // Compression 0xFFD80000, which stb reads as a negative int and takes for none.
        bytes odd = bmp(8, 4, 2, "\0\0\0\0"s, bytes(8, '\0'));
        odd.replace(30, 4, "\0\0\xD8\xFF"s);
        cases.push_back({"BMP of compression 0xFFD80000", odd, false, "a kind of BMP it cannot read"});
    }
    cases.push_back({"BMP 8-bit cut", bmp(8, 4, 2, "\0\0\0\0"s, "\0\0\0\0\0"s), false, "its pixel data are cut short"});
    // GIF 2 x 1 of a two-entry table (red, blue), LZW of minimum code size 2:
    // clear 4, 1, 3, end 5 in 3 bits each from bit 0: 4 | 1 << 3 | 3 << 6 | 5 << 9 = 0x0ACC.
    // Index 3 is past the table: it takes blue.
    const bytes gif = "GIF89a\2\0\1\0\x80\0\0\xFF\0\0\0\0\xFF" ",\0\0\0\0\2\0\1\0\0" "\2\2\xCC\x0A\0" ";"s;
    cases.push_back({"GIF index past the table", gif, false, "", 2, 1, {0x0000FFFF, 0x0000FFFF}});
    cases.push_back({"GIF cut", gif.substr(0, gif.size() - 3), false, "its pixel data are cut short"});
    // The same 2 x 1 whose data end after its first pixel: clear 4, 1, end 5,
    // 4 | 1 << 3 | 5 << 6 = 0x014C; stb leaves the second pixel as it was.
    cases.push_back({"GIF data ending early", "GIF89a\2\0\1\0\x80\0\0\xFF\0\0\0\0\xFF" ",\0\0\0\0\2\0\1\0\0" "\2\2\x4C\x01\0" ";"s, false,
                     "its pixel data are cut short"});
    // A colour-mapped TGA of two BGR entries (red, blue), indices 1 and 7.
    cases.push_back({"TGA index past the map", tga_header(1, 1, 2, 24, 2, 1, 8) + "\0\0\xFF\xFF\0\0" "\1\7"s, false, "", 2, 1,
                     {0x0000FFFF, 0x0000FFFF}});
    cases.push_back({"TGA cut", tga_header(0, 2, 0, 0, 2, 2, 24) + bytes(9, '\0'), false, "its pixel data are cut short"});
    cases.push_back({"TGA run-length cut", tga_header(0, 10, 0, 0, 2, 2, 24) + "\x81\0\0\0"s, false, "its pixel data are cut short"});
    {
        bytes jpeg;
        const bytes grey(16 * 16, '\x80');
        stbi_write_jpg_to_func(write_to, &jpeg, 16, 16, 1, grey.data(), 90);
        bmplist::rgba_picture p;
        check(bmplist::decode_picture(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), false, p).empty() && p.width == 16,
              "JPEG 16x16 decodes");
        cases.push_back({"JPEG cut", jpeg.substr(0, jpeg.size() - 4), false, "its pixel data are cut short"});
        // A frame of 8 x 8 and its end, with no scan between them: stb gives a picture all grey.
        cases.push_back({"JPEG of no scan", "\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00\xFF\xD9"s, false,
                         "it has no pixel data"});
        // Its one scan 2,049 times over a frame that says 65,535 x 32: 2,049 x 2^21 > 2^32 pixel passes.
        {
            bytes many = jpeg.substr(0, jpeg.size() - 2), scan = many.substr(many.find("\xFF\xDA"));
            many.replace(many.find("\xFF\xC0") + 5, 4, "\x00\x20\xFF\xFF"s);
            for (int i = 0; i < 2048; ++i)
                many += scan;
            cases.push_back({"JPEG of 2,049 scans", many + "\xFF\xD9", false, "2,049 scans of 65535 x 32 pixels, more work than a picture may take"});
        }
        // A DHT before the frame whose 16 counts of 17 codes add up to 272: its
        // length is 2 + 1 + 16 + 272 = 291, 0x0123.
        cases.push_back({"JPEG Huffman table of 272 codes", "\xFF\xD8\xFF\xC4\x01\x23\x00"s + bytes(16, '\x11') + bytes(272, '\0') + jpeg.substr(2),
                         false, "its Huffman tables are damaged"});
        // A DHT segment of 21 bytes (2 + a table of 1 code, 1 + 16 + 1, + the
        // next table's class byte) whose second table's 16 counts of 17 codes
        // stand past its end: stb reads them all the same, 272 codes.
        cases.push_back({"JPEG Huffman counts past the segment",
                         "\xFF\xD8\xFF\xC4\x00\x15\x00\x01"s + bytes(15, '\0') + "\x00\x00"s + bytes(16, '\x11') + bytes(300, '\0'),
                         false, "its Huffman tables are damaged"});
    }

    if (argc == 2) {
        int k = 0;
        for (const decode_case& c : cases)
            if (c.file.size() < 4096) {
                char name[32];
                std::snprintf(name, sizeof name, "/case-%02d", k++);
                if (FILE* f = std::fopen((argv[1] + std::string(name)).c_str(), "wb")) {
                    std::fputc(c.turned ? 1 : 0, f);
                    std::fwrite(c.file.data(), 1, c.file.size(), f);
                    std::fclose(f);
                }
            }
        return 0;
    }
    for (const decode_case& c : cases) {
        bmplist::rgba_picture p, again;
        const auto* b = reinterpret_cast<const unsigned char*>(c.file.data());
        const auto start = std::chrono::steady_clock::now();
        const std::string r = bmplist::decode_picture(b, c.file.size(), c.turned, p);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        check(r == c.reason, c.name + ": \"" + r + "\"");
        check(seconds < 0.5, c.name + ": " + std::to_string(seconds) + " s");
        if (!c.reason.empty()) {
            check(!p.pixels && p.width == 0, c.name + ": no pixels");
            continue;
        }
        check(p.width == c.width && p.height == c.height, c.name + ": size");
        bool same = p.pixels != nullptr && c.expected.size() == static_cast<std::size_t>(c.width * c.height);
        for (std::size_t i = 0; same && i < c.expected.size(); ++i)
            for (int k = 0; k < 4; ++k)
                same = same && p.pixels.get()[4 * i + static_cast<std::size_t>(k)] == ((c.expected[i] >> (24 - 8 * k)) & 0xFF);
        check(same, c.name + ": pixels");
        // Whatever was on the stack before, a second decode gives the same bytes.
        scribble();
        check(bmplist::decode_picture(b, c.file.size(), c.turned, again).empty() && same &&
                  std::memcmp(p.pixels.get(), again.pixels.get(), static_cast<std::size_t>(4 * c.width * c.height)) == 0,
              c.name + ": the same twice");
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
