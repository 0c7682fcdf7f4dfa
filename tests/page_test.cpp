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
    // A word a message quotes: 40 bytes of it at most, cut before a character's
    // continuation bytes (39 letters, then "\xc3\xa9": its second byte would be the 41st, so the cut is before it).
    {"$3c,xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", {}, "line 1: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is not an entry"},
    {"$3c,xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xc3\xa9xxxxxxx", {}, "line 1: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is not an entry"},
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
    // Forms of other tools: Arduino's B and bits, 0b, Z80's & hex, an immediate's #, hex behind an h with a letter first.
    {"B00111100, B1, B0", {0x3c, 1, 0}, nullptr},
    {"const byte icon[] PROGMEM = {B00111100, B01000010};", {0x3c, 0x42}, nullptr, "icon"},
    {"0b00111100, 0B1", {0x3c, 1}, nullptr},
    {"DEFB &3C,&ff", {0x3c, 0xff}, nullptr},
    {"&3c, &0", {0x3c, 0}, nullptr},
    {"#$3c, #%101, #60, #0x10", {0x3c, 5, 60, 16}, nullptr},
    {"FFh, 0FFh, ffH, 3Ch", {0xff, 0xff, 0xff, 0x3c}, nullptr},
    {"B000000001", {}, "entry 1, \"B000000001\", is not a byte"},  // binary.h stops at 8 bits
    {".byte FFh", {}, "\"FFh\" is not an entry"},  // ca65: "Symbol 'FFh' is undefined"
    {".byte FFh", {}, "write 0FFh"},
    {"dc.b B0101", {}, "Arduino's"},
    {"{#$3c}", {}, "entry 1, \"#$3c\", is not a byte"},
    {"{&x}", {}, "\"&x\" is not an entry"},
    // C's numbers only within a C array's braces: a "{" in a comment is none.
    {"; sprite {v2}\n.byte 010", {10}, nullptr},
    {"const unsigned char a[] = { 010 };", {8}, nullptr},
    {"const unsigned char a[] = { 010 }; const unsigned char b[] = { 010 };", {8, 8}, nullptr, "a"},
    {"{ 010 } 010", {8, 10}, nullptr},
    // Each directive's numbers as its assembler reads them. dasm 2.20.14
    // assembled "dc.b 010" to 08 and "dc.b 0377" to ff, and refused "dc.b 08"
    // ("Syntax Error '08'"); ca65 2.19 listed ".byte 010" as 0A; xa 2.3.14
    // wrote 0a for ".byt 010" and 08 for ".byt &10".
    {"dc.b 010, 0377", {8, 255}, nullptr},
    {"dc.b 08", {}, "entry 1, \"08\", is not a byte"},
    {".byte 010", {10}, nullptr},
    {".byt 010, &10", {10, 8}, nullptr},
    {".byt &18", {}, "\"&18\", is not a byte"},
    {"defb #3c, #$3c, &3c", {0x3c, 0x3c, 0x3c}, nullptr},  // sjasmplus writes hex as #3c
    {"dc.b 010\n010", {8, 10}, nullptr},                  // a directive's reading is its line's
};

struct icons_case {
    const char* text;
    std::vector<bmplist::pasted_icon> icons;  // what it reads as; none where it is refused
};

const icons_case icons_cases[] = {
    {"icon: .byte $3c,$42\nlogo: .byte $ff", {{"icon", {0x3c, 0x42}}, {"logo", {0xff}}}},
    {"icon: .byte $3c\n  .byte $42\n$43\nlogo:\n  .byte $ff", {{"icon", {0x3c, 0x42, 0x43}}, {"logo", {0xff}}}},
    {"smiley .byte 1\nfrown .byte 2", {{"smiley", {1}}, {"frown", {2}}}},
    {"$01\nicon: .byte $02", {{"", {1}}, {"icon", {2}}}},
    {"icons:\nsmiley: .byte 1\nheart: .byte 2", {{"smiley", {1}}, {"heart", {2}}}},
    {"const unsigned char a[] = {1}; const unsigned char b[] = {2, 3};", {{"a", {1}}, {"b", {2, 3}}}},
    {"uint8_t a[] = {1}, b[] = {2};", {{"a", {1}}, {"b", {2}}}},
    {"uint8_t a[] = {1};\n$02", {{"a", {1}}, {"", {2}}}},
    {"sprite:\n{1, 2}", {{"sprite", {1, 2}}}},
    {"uint8_t frames[2][2] = {{1, 2}, {3, 4}};\nlogo: .byte 5", {{"frames", {1, 2, 3, 4}}, {"logo", {5}}}},
    {"FFh .byte 1\nB1: .byte 2", {{"FFh", {1}}, {"B1", {2}}}},  // first on a line before a directive or a colon: a label
    {"a: .byte 1\nb: .byte $1g", {}},
    {"a:\nb:", {}},
};

// Tricky pastes, each with its verdict: comments that hold braces, labels,
// ";" or "//", and strings, which must neither start C's numbers nor an icon.
const icons_case tricky_cases[] = {
    {"/* { */ .byte 010", {{"", {10}}}},
    {"// {\n.byte 010", {{"", {10}}}},
    {"; {\n010", {{"", {10}}}},
    {"; /* never closed\n$01", {{"", {1}}}},
    {"; x // y {\n$01", {{"", {1}}}},
    {"$01 // ; { a: .byte 9\n$02", {{"", {1, 2}}}},
    {"const uint8_t a[] = { 1, /* ; } */ 2 };", {{"a", {1, 2}}}},
    {"const uint8_t a[] = { 1, // } ; b: .byte 9\n 2 };", {{"a", {1, 2}}}},
    {"const uint8_t a[] = { 010 /* ; */ }; // 010", {{"a", {8}}}},
    {"; icon: .byte 9\n.byte 1", {{"", {1}}}},
    {"/* a: */ .byte 1", {{"", {1}}}},
    {"a: .byte 1 ; b: .byte 2", {{"a", {1}}}},
    {"a: .byte 1 // b: .byte 2\n/* c: */ .byte 3", {{"a", {1, 3}}}},
    {"} 010", {{"", {10}}}},
    {"uint8_t a[] = {1};; $02", {{"a", {1}}}},
    {"dc.b 1 /* x\n */ 010", {{"", {1, 10}}}},
    {".byte \"{\", 1", {}},
    {".byte ';', 1", {}},
    {"{ 'a' }", {}},
    {".byte \"a;b\"", {}},
    {"$3c,$42 eyes: $a5", {}},
    {"#include <x.h>", {}},
};

void icons_read()
{
    std::vector<icons_case> all(std::begin(icons_cases), std::end(icons_cases));
    all.insert(all.end(), std::begin(tricky_cases), std::end(tricky_cases));
    for (const icons_case& c : all) {
            std::vector<bmplist::pasted_icon> icons{{"x", {9}}};
            const auto message = bmplist::parse_icons(c.text, icons);
            std::string got;
            for (const bmplist::pasted_icon& i : icons)
                got += " [" + i.label + ":" + std::to_string(i.bytes.size()) + "]";
            bool same = icons.size() == c.icons.size();
            for (std::size_t i = 0; same && i < icons.size(); ++i)
                same = icons[i].label == c.icons[i].label && icons[i].bytes == c.icons[i].bytes;
            check(same && message.has_value() == c.icons.empty(),
                  "parse_icons \"" + std::string(c.text) + "\": " + (message ? *message : "read") + got);
    }
}

struct identifier_case {
    const char* label;
    bmplist::label_form form;
    const char* want;
};

const identifier_case identifier_cases[] = {
    {"my icon 2", bmplist::label_form::c, "my_icon_2"},   {"my icon 2", bmplist::label_form::assembler, "my_icon_2"},
    {"2nd", bmplist::label_form::c, "_2nd"},              {"2nd", bmplist::label_form::assembler, "_2nd"},
    {"int", bmplist::label_form::c, "int_"},              {"int", bmplist::label_form::assembler, "int"},
    {"", bmplist::label_form::c, "_"},                    {"", bmplist::label_form::assembler, "_"},
    {"_top.1", bmplist::label_form::assembler, "_top_1"}, {"a-b", bmplist::label_form::c, "a_b"},
    {"caf\xc3\xa9", bmplist::label_form::assembler, "caf__"},  // a byte at a time, as tr in the Makefile
};

void identifiers()
{
    for (const identifier_case& c : identifier_cases) {
        const std::string got = bmplist::identifier_for(c.label, c.form);
        check(got == c.want, std::string("identifier_for \"") + c.label + "\" in " + (c.form == bmplist::label_form::c ? "C" : "assembler") +
                                 ": " + got);
    }
}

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

// Random pastes of several icons, each byte written in a form its line's tool
// reads, between comments that hold braces, labels, ";" and "//": read back
// as the bytes and labels they were written from, one icon for each.
void mixtures()
{
    std::mt19937 random(5);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // v in base, two digits at least where wide, its letters capitals where upper.
    const auto digits = [](unsigned v, unsigned base, bool upper = false, bool wide = false) {
        const char* const set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        std::string s;
        do
            s.push_back(set[v % base]);
        while ((v /= base) > 0);
        if (wide && s.size() < 2)
            s.push_back('0');
        return std::string(s.rbegin(), s.rend());
    };
    const auto bits = [](unsigned v) {
        std::string s;
        for (; v > 0; v /= 2)
            s.insert(s.begin(), static_cast<char>('0' + v % 2));
        return s.empty() ? "0" : s;
    };
    // Entries each tool reads alike, then those only some read, by their
    // value: the form is the test's, the value known before it is written.
    const auto common = [&](unsigned v) -> std::string {
        switch (pick(6)) {
        case 0: return "$" + digits(v, 16);
        case 1: return "$" + digits(v, 16, true, true);
        case 2: return "0x" + digits(v, 16, false, true);
        case 3: return digits(v, 10);
        case 4: return "%" + bits(v);
        default: return "0" + digits(v, 16, true) + "h";
        }
    };
    enum class tool { bare, c, dasm, xa, z80, ca65 };
    const auto entry = [&](tool t, unsigned v) -> std::string {
        if (pick(2) == 0)
            return t == tool::c && pick(2) ? "0" + digits(v, 8) : common(v);
        switch (t) {
        case tool::c: return pick(2) ? "0b" + bits(v) : "B" + bits(v);
        case tool::dasm: return pick(2) ? "0" + digits(v, 8) : "#" + digits(v, 10);
        case tool::xa: return pick(2) ? "&" + digits(v, 8) : "00" + digits(v, 10);
        case tool::z80: return pick(2) ? "&" + digits(v, 16) : "#" + digits(v, 16);
        case tool::ca65: return "00" + digits(v, 10);
        default:
            switch (pick(4)) {
            case 0: return "&" + digits(v, 16);
            case 1: return "#$" + digits(v, 16);
            case 2: return "B" + bits(v);
            default: return digits(v, 16, true) + "h";  // FFh where it starts with a letter, 3Ch where not
            }
        }
    };
    const char* comments[] = {" ; sprite {v2}", " // { b[] = {1};", " /* ; } a: .byte 9 */", " ; x: .byte $ff // {", ""};
    const char* directives[] = {"dc.b", ".byt", "defb", "DB", ".byte", "!byte"};
    const tool tools[] = {tool::dasm, tool::xa, tool::z80, tool::z80, tool::ca65, tool::ca65};
    int wrong = 0, read = 0;
    for (int n = 0; n < 20000; ++n) {
        std::vector<bmplist::pasted_icon> want;
        std::string text;
        const std::string end = pick(3) ? "\n" : "\r\n";
        for (std::size_t k = 0, count = 1 + pick(4); k < count; ++k) {
            bmplist::pasted_icon icon;
            const bool c = pick(3) == 0;
            icon.label = k == 0 && pick(4) == 0 && !c ? "" : std::string(pick(2) ? "icon" : "B1") + std::to_string(k);
            std::vector<unsigned> values(1 + pick(10));
            for (unsigned& v : values)
                v = static_cast<unsigned>(pick(3) ? random() % 256 : random() % 2 * 255), icon.bytes.push_back(static_cast<unsigned char>(v));
            if (c) {
                text += std::string(pick(2) ? "const unsigned char " : "static const uint8_t ") + icon.label + "[" + std::to_string(values.size()) +
                        "] = {" + (pick(2) ? end : "");
                for (std::size_t i = 0; i < values.size(); ++i)
                    text += entry(tool::c, values[i]) + (i + 1 < values.size() || pick(2) ? "," : "") + (pick(4) ? " " : comments[pick(4)] + end);
                text += std::string("};") + comments[pick(5)] + end;
            } else {
                const std::size_t d = pick(std::size(directives));
                const bool colon = pick(2) != 0;
                std::size_t i = 0;
                for (bool first = true; i < values.size(); first = false) {
                    // A line of the directive, or a line of entries alone, read as a line with none.
                    const bool bare = !first && pick(3) == 0;
                    text += first && !icon.label.empty() ? icon.label + (colon ? ":" : "") + (colon && pick(2) ? end : "") : "";
                    text += bare ? "  " : std::string(" ") + directives[d] + " ";
                    for (std::size_t j = 0, m = 1 + pick(4); j < m && i < values.size(); ++j, ++i)
                        text.append(j ? "," : "").append(entry(bare ? tool::bare : tools[d], values[i]));
                    text += comments[pick(5)] + end;
                }
            }
            want.push_back(icon);
        }
        std::vector<bmplist::pasted_icon> got;
        const auto message = bmplist::parse_icons(text, got);
        bool same = !message && got.size() == want.size();
        for (std::size_t i = 0; same && i < got.size(); ++i)
            same = got[i].label == want[i].label && got[i].bytes == want[i].bytes;
        std::vector<unsigned char> all, merged;
        std::string label;
        std::string first;
        for (const bmplist::pasted_icon& i : want)
            all.insert(all.end(), i.bytes.begin(), i.bytes.end()), first = first.empty() ? i.label : first;
        same = same && !bmplist::parse_listing(text, merged, label) && merged == all && label == first;
        if (!same && wrong++ < 3)
            std::printf("     %s\n     -> %s, %zu icons\n", text.c_str(), message ? message->c_str() : "read otherwise", got.size());
        read += same;
    }
    check(wrong == 0, "random pastes of several icons in mixed forms: " + std::to_string(read) + " read as written, " + std::to_string(wrong) + " not");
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
    icons_read();
    identifiers();
    mixtures();
    reach();
    flatten_and_grey();
    scaling();
    threshold_turns_placement();
    properties();
    return failures == 0 ? 0 : 1;
}
