// The core's calls for the page: a pasted listing read back in the forms people
// have it in, with its label, or refused with the word that is wrong; what each
// pixel reaches, against a plain count of the bits each set pixel lights; and a
// picture made one bit, on values worked out by hand.
#include "bmplist.h"
#include "page_core.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

struct read_case {
    const char* text;
    std::vector<unsigned char> bytes;  // what it reads as, where it is read
    const char* names;                 // what the message must hold, where it is refused
    const char* label = nullptr;       // the label it gives, where the case is about it
};

const read_case read_cases[] = {
    {"$3c,$42,$a5\r\n", {0x3c, 0x42, 0xa5}, nullptr},
    {"logo: .byte $3c,$42", {0x3c, 0x42}, nullptr},
    {"logo:.byte $3c", {0x3c}, nullptr},
    {"logo .byte $3c", {0x3c}, nullptr},
    {"0x3C, 0x42, 0X0f", {0x3c, 0x42, 0x0f}, nullptr},
    {"db 3Ch,42h,0ffh", {0x3c, 0x42, 0xff}, nullptr},
    {"255,$42,0,7", {255, 0x42, 0, 7}, nullptr},
    {"\t.BYTE %00111100, 0b1", {0x3c, 1}, nullptr},
    {"dc.b $1\n!byte $2\nfcb $3\nbyte $4\n.db $5\ndefb 6", {1, 2, 3, 4, 5, 6}, nullptr},
    {"const uint8_t icon[] = {\n  0x3c, 0x42,\n  0xa5, // eyes\n};\n", {0x3c, 0x42, 0xa5}, nullptr},
    {"static const unsigned char icon [8] PROGMEM = { 0x3c, /* 2 */ 0x42 };", {0x3c, 0x42}, nullptr},
    {"$3c, $42, ; the top\n$a5 ; the eyes", {0x3c, 0x42, 0xa5}, nullptr},
    {"/* two\nlines */ $01", {1}, nullptr},
    {"$000ff,0x0,00", {0xff, 0, 0}, nullptr},
    {"$3c,$42\n$a5,$81", {0x3c, 0x42, 0xa5, 0x81}, nullptr},
    // Before, everything ahead of a line's first $ was taken for a label.
    {"3c,$42,$a5", {}, "line 1: entry 1, \"3c\", is not a byte"},
    {"$82,$1g,$fd", {}, "entry 2, \"$1g\""},
    {"; note $ff", {}, "no entries"},
    {"", {}, "no entries"},
    {"$82,$100", {}, "entry 2, \"$100\", is over 255"},
    {"256", {}, "\"256\", is over 255"},
    {"%111111111", {}, "over 255"},
    {"$3c,,$42", {}, "two commas"},
    {"$3c,$42,foo,$a5", {}, "line 1: \"foo\" is not an entry"},
    {"$3c,$4 2", {}, "line 1: \"2\" follows entry 2 with no comma between them"},
    {"$3c,$42 eyes: $a5", {}, "\"$a5\" follows entry 2"},
    {"$3c\nhello world $42", {}, "line 2: \"hello\" is not an entry"},
    {"x = 3", {}, "\"x\" is not an entry"},
    {"$3c\n$42 $ff)", {}, "line 2: entry 3, \"$ff)\""},
    {"/* open $3c", {}, "never closed"},
    {"#include <x.h>\n$3c", {}, "\"#include\" is not an entry"},
    {"label", {}, "\"label\" is not an entry"},
    {"0x", {}, "\"0x\", is not a byte"},
    {"$", {}, "\"$\", is not a byte"},
    // Labels: an assembler line's, with or without its colon, a C array's name; the first one.
    {"smiley: .byte $3c,$42", {0x3c, 0x42}, nullptr, "smiley"},
    {"smiley .byte $3c", {0x3c}, nullptr, "smiley"},
    {"_top.1:\n dc.b $3c", {0x3c}, nullptr, "_top.1"},
    {"const uint8_t icon[] = {0x3c};", {0x3c}, nullptr, "icon"},
    {"static const unsigned char icon [8] PROGMEM = { 0x3c };", {0x3c}, nullptr, "icon"},
    {"uint8_t icon = {1};", {1}, nullptr, "icon"},
    {"const uint8_t font[16 * 2] = {1};", {1}, nullptr, "font"},  // a size with arithmetic in its brackets
    {"uint8_t frames[2][ 8 ] = {{1, 2}, {3}};", {1, 2, 3}, nullptr, "frames"},
    {"$3c [ $42 ]", {}, "\"[\" is not an entry"},
    {"first: .byte 1\nsecond: .byte 2", {1, 2}, nullptr, "first"},
    {"$3c,$42", {0x3c, 0x42}, nullptr, ""},
    {"{1, 2}", {1, 2}, nullptr, ""},
    // In a C array, C's numbers: a leading 0 is octal; elsewhere decimal, as assemblers read it.
    {"{010, 020, 0377, 0, 00, 0x10, 0b11}", {8, 16, 255, 0, 0, 16, 3}, nullptr},
    {"010, 020, 0255", {10, 20, 255}, nullptr},
    {"uint8_t a[] = {0400};", {}, "entry 1, \"0400\", is over 255"},
    {"{07, 08}", {}, "entry 2, \"08\", is not a byte"},
};

void read_back()
{
    for (const read_case& c : read_cases) {
        std::vector<unsigned char> bytes{9};
        std::string label = "x";
        const auto message = bmplist::parse_listing(c.text, bytes, label);
        const bool ok = c.names == nullptr ? !message && bytes == c.bytes && (c.label == nullptr || label == c.label)
                                           : message && message->find(c.names) != std::string::npos;
        check(ok, "parse_listing \"" + std::string(c.text) + "\": " + (message ? *message : "read, label \"" + label + "\""));
    }
    // What list_block writes reads back, for every byte value.
    unsigned char all[256];
    for (int v = 0; v < 256; ++v)
        all[v] = static_cast<unsigned char>(v);
    std::string text(bmplist::listing_max(256), '\0');
    text.resize(bmplist::list_block(all, 256, true, true, text.data()));
    std::vector<unsigned char> bytes;
    check(!bmplist::parse_listing(text, bytes) && bytes == std::vector<unsigned char>(all, all + 256),
          "parse_listing reads back what list_block wrote");
    // Every byte as C writes it in octal, hex and decimal, in a C array: read back, with its name.
    std::string c = "static const uint8_t glyph_a[256 * 3] = {";
    for (int v = 0; v < 256; ++v) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "0%o, 0x%02X, %d,\n", static_cast<unsigned>(v), static_cast<unsigned>(v), v);
        c += entry;
    }
    std::string label;
    const auto message = bmplist::parse_listing(c + "};", bytes, label);
    bool same = !message && bytes.size() == 3 * 256 && label == "glyph_a";
    for (std::size_t i = 0; same && i < bytes.size(); ++i)
        same = bytes[i] == i / 3;
    check(same, "parse_listing reads every byte in C's octal, hex and decimal, and the array's name");
}

// The bit each pixel of 6 to 31 lights in each window that holds it: bit k is
// pixel 31 - k, 25 - k, 19 - k or 13 - k.
std::vector<int> bits_of(int p)
{
    std::vector<int> bits;
    for (int start : {31, 25, 19, 13})
        if (start - p >= 0 && start - p < 8)
            bits.push_back(start - p);
    return bits;
}

void reach()
{
    std::mt19937 random(7);
    int wrong = 0;
    for (int n = 0; n < 200000; ++n) {
        unsigned char row[4];
        const std::uint32_t v = n < 64 ? 1u << (n % 32) | (n >= 32 ? 1u << ((n * 7) % 32) : 0) : random() & random();
        for (int i = 0; i < 4; ++i)
            row[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
        int lit[8] = {};
        for (int p = 6; p < 32; ++p)
            if (v >> (31 - p) & 1)
                for (int k : bits_of(p))
                    ++lit[k];
        unsigned char got[32];
        bmplist::reach_of_pixels(row, got);
        for (int p = 0; p < 32; ++p) {
            const std::vector<int> bits = bits_of(p);
            const int want = !(v >> (31 - p) & 1) ? bmplist::reach_clear
                             : bits.empty()        ? bmplist::reach_nothing
                             : bits.size() == 2    ? bmplist::reach_two
                             : lit[bits[0]] > 1    ? bmplist::reach_shared
                                                   : bmplist::reach_one;
            wrong += got[p] != want;
        }
    }
    check(wrong == 0, "reach_of_pixels on single pixels, pairs and random rows: " + std::to_string(wrong) + " pixels wrong");
}

// ---- a picture made one bit

// A picture of RGBA pixels, rows top first.
struct rgba_picture {
    std::int64_t width, height;
    std::vector<unsigned char> px;
};

// A picture of the rows given, "#" black, "." white, " " transparent (its colour red, which must not show).
rgba_picture drawn(const std::vector<std::string>& lines)
{
    rgba_picture p{static_cast<std::int64_t>(lines[0].size()), static_cast<std::int64_t>(lines.size()), {}};
    for (const std::string& line : lines)
        for (const char ch : line) {
            const unsigned char v = ch == '#' ? 0 : 255, clear = ch == ' ' ? 0 : v, alpha = ch == ' ' ? 0 : 255;
            p.px.insert(p.px.end(), {v, clear, clear, alpha});
        }
    return p;
}

// The listing of a picture by options: its row bytes, the fold of its rows.
std::vector<unsigned char> listed(const rgba_picture& p, const bmplist::picture_options& o, bmplist::picture_plan* plan = nullptr)
{
    const bmplist::picture_plan made = bmplist::plan_picture(p.width, p.height, o);
    std::vector<unsigned char> rows(static_cast<std::size_t>(4 * made.rows));
    bmplist::picture_rows(p.px.data(), p.width, p.height, o, made, rows.data());
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < rows.size(); i += 4)
        out.push_back(bmplist::fold_row(rows[i], rows[i + 1], rows[i + 2], rows[i + 3]));
    if (plan != nullptr)
        *plan = made;
    return out;
}

std::string hex(const std::vector<unsigned char>& bytes)
{
    std::string s;
    for (const unsigned char b : bytes) {
        if (!s.empty())
            s += ',';
        s += std::to_string(b);
    }
    return s;
}

void flatten_and_grey()
{
    struct flat { int c, a, bg, want; };
    // (c a + bg (255 - a)) / 255 to the nearest: 0.498 down, 0.502 up; never a half, as 255 is odd.
    const flat flats[] = {
        {10, 255, 77, 10}, {10, 0, 77, 77}, {0, 128, 255, 127},  // 255 x 127 / 255
        {200, 100, 0, 78},                                       // 20000 / 255 = 78.43
        {1, 127, 0, 0}, {1, 128, 0, 1},                          // 127 / 255 = 0.498, 128 / 255 = 0.502
        {255, 1, 0, 1}, {0, 254, 255, 1},
    };
    for (const flat& f : flats)
        check(bmplist::flatten(static_cast<std::uint8_t>(f.c), static_cast<std::uint8_t>(f.a), static_cast<std::uint8_t>(f.bg)) == f.want,
              "flatten " + std::to_string(f.c) + " at alpha " + std::to_string(f.a) + " onto " + std::to_string(f.bg) + " is " +
                  std::to_string(f.want));
    // Rec. 601 in thousandths of a level: 100 x 299 + 150 x 587 + 200 x 114 = 140750, grey 140.75.
    check(bmplist::grey_of(255, 255, 255) == 255000 && bmplist::grey_of(255, 0, 0) == 76245 && bmplist::grey_of(0, 255, 0) == 149685 &&
              bmplist::grey_of(0, 0, 255) == 29070 && bmplist::grey_of(100, 150, 200) == 140750,
          "grey_of by Rec. 601, exact in thousandths");
}

void scaling()
{
    // 3 pixels into 2, in units of half a source pixel: source pixel x spans
    // [2x, 2x + 2), target i [3i, 3i + 3). Target 0 takes all of pixel 0 (2
    // units) and half of pixel 1 (1 unit): 2 x 0 + 90000 = 90000, a mean of
    // 90000 / 3 = 30 levels; target 1, 90000 + 2 x 255000 = 600000: 200 levels.
    const std::uint32_t three[] = {0, 90000, 255000};
    check(bmplist::area_sums(three, 3, 1, 2, 1) == std::vector<std::int64_t>{90000, 600000}, "3 pixels into 2: 2a + b and b + 2c, over 3");
    // 1 into 2: each target half of the pixel, 1 unit of its 2: the same grey, over 1.
    const std::uint32_t one[] = {1234};
    check(bmplist::area_sums(one, 1, 1, 2, 1) == std::vector<std::int64_t>{1234, 1234}, "1 pixel into 2: the same grey twice");
    // 2 x 3 into 1 x 2: target row 0 is source row 0 and half of row 1, each
    // across both columns: (10 + 20) x 2 + (30 + 40) = 130; row 1, 70 + 2 x 110 = 290; over 6.
    const std::uint32_t six[] = {10, 20, 30, 40, 50, 60};
    check(bmplist::area_sums(six, 2, 3, 1, 2) == std::vector<std::int64_t>{130, 290}, "2 x 3 into 1 x 2: rows weighted 2 and 1, over 6");

    // Sizes, rounded and centred: 128 x 64 into 8 columns and 4 rows is 8 x 4;
    // turned 90 into 16 rows, 8 x 16; 16 x 4 into 8 x 8 is 8 x 2 (2.0), in rows
    // 3 and 4; 16 x 5 into 8 x 8 is 8 x 3 (2.5, a half up), in rows 2 to 4.
    struct size_case { std::int64_t w, h, rows; int rotate; std::int64_t fw, fh, y0; };
    const size_case sizes[] = {
        {128, 64, 4, 0, 8, 4, 0}, {128, 64, 16, 90, 8, 16, 0}, {16, 4, 8, 0, 8, 2, 3}, {16, 5, 8, 0, 8, 3, 2},
        {1, 100, 10, 0, 1, 10, 0},  // 0.1 wide: at least 1
        {4, 40, 8, 0, 1, 8, 0},     // 0.8 wide: 1, centred in column 3
    };
    for (const size_case& c : sizes) {
        bmplist::picture_options o;
        o.fit = true, o.fit_rows = c.rows, o.rotate = c.rotate;
        const bmplist::picture_plan p = bmplist::plan_picture(c.w, c.h, o);
        check(p.width == c.fw && p.height == c.fh && p.y0 == c.y0 && p.x0 == (8 - c.fw) / 2 && p.rows == c.rows,
              "fit " + std::to_string(c.w) + " x " + std::to_string(c.h) + " turned " + std::to_string(c.rotate) + " into 8 x " +
                  std::to_string(c.rows) + ": " + std::to_string(p.width) + " x " + std::to_string(p.height) + " at row " + std::to_string(p.y0));
    }

    // A 16 x 8 checkerboard of 2 x 2 squares fitted into 8 x 4: each display
    // pixel the mean of one square, black or white; of 1 x 1 squares, all grey
    // 127.5: set at threshold 128, not at 127.
    std::vector<std::string> squares, fine;
    for (int y = 0; y < 8; ++y) {
        squares.emplace_back(), fine.emplace_back();
        for (int x = 0; x < 16; ++x)
            squares.back() += (x / 2 + y / 2) % 2 ? '#' : '.', fine.back() += (x + y) % 2 ? '#' : '.';
    }
    bmplist::picture_options o;
    o.fit = true, o.fit_rows = 4;
    check(hex(listed(drawn(squares), o)) == "85,170,85,170", "2 x 2 squares fitted: one square a pixel");
    o.threshold = 128;
    check(hex(listed(drawn(fine), o)) == "255,255,255,255", "1 x 1 squares fitted: 127.5, darker than 128");
    o.threshold = 127;
    check(hex(listed(drawn(fine), o)) == "0,0,0,0", "1 x 1 squares fitted: 127.5, not darker than 127");
}

void threshold_turns_placement()
{
    // Greys 0 to 255 by 17, and transparent: threshold, invert, background.
    rgba_picture ramp{8, 2, {}};
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<unsigned char>(17 * i);
        ramp.px.insert(ramp.px.end(), {v, v, v, 255});
    }
    ramp.px[4 * 15 + 3] = 0;  // the last pixel transparent: the background's
    bmplist::picture_options o;
    o.threshold = 128;  // 0 to 119 set, 136 on clear
    check(hex(listed(ramp, o)) == "255,0", "threshold 128: greys below it set");
    o.threshold = 120;  // 119 is below 120; 136 is not
    check(hex(listed(ramp, o)) == "255,0", "threshold 120: 119 set");
    o.threshold = 119;
    check(hex(listed(ramp, o)) == "254,0", "threshold 119: 119 clear");
    o.invert = true, o.threshold = 128;
    check(hex(listed(ramp, o)) == "0,255", "inverted: the light set, the transparent one white");
    o.background[0] = o.background[1] = o.background[2] = 0;
    check(hex(listed(ramp, o)) == "0,254", "inverted, onto black: the transparent one clear");

    // An L, column 0 and the bottom row, turned and flipped; transparent
    // pixels (red underneath) show the background.
    const rgba_picture ell = drawn({"#       ", "#       ", "#       ", "#       ", "#       ", "#       ", "#       ", "########"});
    struct turn_case { int rotate; bool h, v; const char* want; };
    const turn_case turns[] = {
        {0, false, false, "128,128,128,128,128,128,128,255"}, {0, true, false, "1,1,1,1,1,1,1,255"},
        {0, false, true, "255,128,128,128,128,128,128,128"},  {90, false, false, "255,128,128,128,128,128,128,128"},
        {180, false, false, "255,1,1,1,1,1,1,1"},             {270, false, false, "1,1,1,1,1,1,1,255"},
        {90, true, false, "255,1,1,1,1,1,1,1"},  // turned first, then flipped as shown
        {90, false, true, "128,128,128,128,128,128,128,255"},
    };
    for (const turn_case& t : turns) {
        bmplist::picture_options to;
        to.rotate = t.rotate, to.flip_h = t.h, to.flip_v = t.v;
        check(hex(listed(ell, to)) == t.want, "the L turned " + std::to_string(t.rotate) + (t.h ? ", flipped left to right" : "") +
                                                  (t.v ? ", flipped top to bottom" : "") + ": " + hex(listed(ell, to)));
    }
    // Turned, a 3 x 2 picture is 2 wide and 3 high: clockwise, its columns
    // read bottom to top are the rows (.# .# #.); anticlockwise, its columns
    // from the last, read top to bottom (.# #. #.).
    const rgba_picture small = drawn({"##.", "..#"});
    bmplist::picture_options to;
    to.rotate = 90;
    check(hex(listed(small, to)) == "64,64,128", "3 x 2 turned 90: 2 x 3");
    to.rotate = 270;
    check(hex(listed(small, to)) == "64,128,128", "3 x 2 turned 270: 2 x 3");

    // Placement: an 8-column picture laid out in pixels 6, 7 and 26 to 31; as
    // drawn, in 32 columns, its pixel x in pixel x.
    const rgba_picture edge = drawn({"#......#"});
    bmplist::picture_options lo;
    const bmplist::picture_plan plan = bmplist::plan_picture(8, 1, lo);
    unsigned char row[4];
    bmplist::picture_rows(edge.px.data(), 8, 1, lo, plan, row);
    check(row[0] == 0x02 && row[1] == 0 && row[2] == 0 && row[3] == 0x01, "layout: column 0 in pixel 6, column 7 in pixel 31");
    lo.layout = false;
    bmplist::picture_rows(edge.px.data(), 8, 1, lo, bmplist::plan_picture(8, 1, lo), row);
    check(row[0] == 0x81 && row[1] == 0 && row[2] == 0 && row[3] == 0, "drawn: columns 0 and 7 in pixels 0 and 7");

    // Wider than the display: the columns kept, and a warning of which are not.
    const rgba_picture wide = drawn({"#...#...#...#..."});  // set in columns 0, 4, 8 and 12
    struct cut_case { std::int64_t from; const char* want; const char* text; };
    const cut_case cuts[] = {
        {0, "136", "columns 8 to 15 of the picture are not on the display: the placement takes its columns 0 to 7 of 16"},
        {3, "68", "columns 0 to 2 and columns 11 to 15 of the picture are not on the display: the placement takes its columns 3 to 10 of 16"},
        {1, "17", "column 0 and columns 9 to 15 of the picture are not on the display: the placement takes its columns 1 to 8 of 16"},
        {8, "136", "columns 0 to 7 of the picture are not on the display: the placement takes its columns 8 to 15 of 16"},
        {99, "136", "columns 0 to 7 of the picture are not on the display: the placement takes its columns 8 to 15 of 16"},
    };
    for (const cut_case& c : cuts) {
        bmplist::picture_options co;
        co.columns_from = c.from;
        bmplist::picture_plan p;
        const std::string got = hex(listed(wide, co, &p));
        check(got == c.want && p.wider && p.warnings.size() == 1 && p.warnings[0].text == c.text &&
                  p.warnings[0].kind == bmplist::warning_kind::columns_cut && p.warnings[0].numbers[0] == p.from,
              "16 columns from " + std::to_string(c.from) + ": " + got + ", " + (p.warnings.empty() ? "no warning" : p.warnings[0].text));
    }
    bmplist::picture_options fo;
    fo.fit = true, fo.columns_from = 5;
    check(bmplist::plan_picture(16, 1, fo).warnings.empty() && bmplist::plan_picture(16, 1, fo).wider && bmplist::plan_picture(16, 1, fo).from == 0,
          "fitted, a wider picture is whole: no warning, no window");
    const bmplist::picture_plan tall = bmplist::plan_picture(1, 70000, bmplist::picture_options{});
    check(tall.rows == 65535 && tall.warnings.size() == 1 && tall.warnings[0].kind == bmplist::warning_kind::rows_cut &&
              tall.warnings[0].numbers == std::vector<std::int64_t>{65535, 70000},
          "70,000 rows: 65,535 kept, with a warning");
}

// Turning a picture in the test and listing it unturned gives what the core
// gives turning it, for random pictures, sizes and options; and a fitted
// picture's means stay within its greys, their sum that of the source.
void properties()
{
    std::mt19937 random(11);
    int wrong = 0;
    for (int n = 0; n < 3000; ++n) {
        const auto w = static_cast<std::int64_t>(1 + random() % 12), h = static_cast<std::int64_t>(1 + random() % 12);
        rgba_picture p{w, h, {}};
        for (std::int64_t i = 0; i < w * h; ++i)
            p.px.insert(p.px.end(), {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                                     static_cast<unsigned char>(random()), static_cast<unsigned char>(random() % 3 ? 255 : random())});
        bmplist::picture_options o;
        o.rotate = static_cast<int>(random() % 4) * 90;
        o.fit = random() % 2, o.fit_rows = 1 + random() % 20, o.flip_h = random() % 2, o.layout = random() % 2;
        o.threshold = static_cast<int>(1 + random() % 255);
        for (auto& c : o.background)
            c = static_cast<std::uint8_t>(random());
        // p turned clockwise by hand: pixel (x, y) of p at (h - 1 - y, x), o.rotate / 90 times.
        rgba_picture t = p;
        for (int k = 0; k < o.rotate / 90; ++k) {
            rgba_picture u{t.height, t.width, std::vector<unsigned char>(t.px.size())};
            for (std::int64_t y = 0; y < t.height; ++y)
                for (std::int64_t x = 0; x < t.width; ++x)
                    std::copy_n(&t.px[static_cast<std::size_t>(4 * (y * t.width + x))], 4,
                                &u.px[static_cast<std::size_t>(4 * (x * u.width + (t.height - 1 - y)))]);
            t = u;
        }
        bmplist::picture_options unturned = o;
        unturned.rotate = 0;
        wrong += listed(p, o) != listed(t, unturned);
        // Means within the greys, and the total kept.
        std::vector<std::uint32_t> grey(static_cast<std::size_t>(w * h));
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = random() % 255001;
        const std::int64_t tw = 1 + random() % 20, th = 1 + random() % 20;
        const std::vector<std::int64_t> sums = bmplist::area_sums(grey.data(), w, h, tw, th);
        std::int64_t total = 0, src = 0;
        const auto [lo, hi] = std::minmax_element(grey.begin(), grey.end());
        for (const std::int64_t s : sums)
            total += s, wrong += s < std::int64_t{*lo} * w * h || s > std::int64_t{*hi} * w * h;
        for (const std::uint32_t g : grey)
            src += g;
        wrong += total != src * tw * th;
    }
    check(wrong == 0, "random pictures: turned by hand as the core turns them; means within the greys, the total kept: " +
                          std::to_string(wrong) + " wrong");
}

// The warnings as the page reads them: every string escaped, whatever it holds.
void warnings_as_data()
{
    using namespace bmplist;
    check(json_string("a \"b\" c\\d") == R"("a \"b\" c\\d")", "a JSON string: quotes and backslashes escaped");
    check(json_string(std::string("\n\t\x01\x1f\x7f", 5) + "\xc3\xa9") == "\"\\u000a\\u0009\\u0001\\u001f\\u007f\xc3\xa9\"",
          "a JSON string: control characters as \\u00XX, other bytes as they are");
    warning w{warning_kind::mostly_set, {66, 128}, hint_kind::invert, false, false, "say \"x\"\n", "back\\slash"};
    warning again = w;
    again.repeated = true;
    const std::string got = warnings_json({w, again});
    const std::string want = R"([{"kind":"mostly-set","numbers":[66,128],"hint":"invert","narrow":false,"repeated":false,)"
                             R"("text":"say \"x\"\u000a","hintText":"back\\slash"},{"kind":"mostly-set","numbers":[66,128],)"
                             R"("hint":"invert","narrow":false,"repeated":true,"text":"say \"x\"\u000a","hintText":""}])";
    check(got == want, "warnings_json: " + got);
    const std::string names = names_json();
    check(names.starts_with(R"({"kinds":["header","mostly-set","mostly-set","early-columns")") &&
              names.find(R"("fixes":["format","colour-space","depth","offset","width","compression","top-down","again"])") != names.npos &&
              names.ends_with(R"("maxPictureRows":65535})"),
          "names_json: " + names);
}

} // namespace

int main()
{
    warnings_as_data();
    read_back();
    reach();
    flatten_and_grey();
    scaling();
    threshold_turns_placement();
    properties();
    return failures == 0 ? 0 : 1;
}
