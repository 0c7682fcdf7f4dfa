// The core's calls for the page: a pasted listing read back in the forms people
// have it in, or refused with the word that is wrong; and what each pixel
// reaches, against a plain count of the bits each set pixel lights.
#include "bmplist.h"
#include "page_core.h"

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
};

void read_back()
{
    for (const read_case& c : read_cases) {
        std::vector<unsigned char> bytes{9};
        const auto message = bmplist::parse_listing(c.text, bytes);
        const bool ok = c.names == nullptr ? !message && bytes == c.bytes
                                           : message && message->find(c.names) != std::string::npos;
        check(ok, "parse_listing \"" + std::string(c.text) + "\": " + (message ? *message : "read"));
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

} // namespace

int main()
{
    read_back();
    reach();
    return failures == 0 ? 0 : 1;
}
