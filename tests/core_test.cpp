// The core on bytes against worked values and against the plain reference of
// reference.h, which shares no code with it.
#include "bmplist.h"
#include "page_core.h"
#include "reference.h"

#include <algorithm>
#include <bit>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

std::string hex(unsigned v)
{
    char s[16];
    std::snprintf(s, sizeof s, "%02x", v);
    return s;
}

struct fold_case {
    std::uint8_t b0, b1, b2, b3, expected;
};

// Worked out from the row word w = b0b1b2b3: the row byte is the low byte of
// (w >> 18) | (w >> 12) | (w >> 6) | w. For 12 34 56 78 those low bytes are
// 8D, 45, 59 and 78, whose OR is FD; for 00 00 00 80 they are 00, 00, 02, 80.
// Of b0 only bits 0 and 1 reach the byte, as bits 6 and 7 (w >> 18 and >> 24).
const fold_case fold_cases[] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x12, 0x34, 0x56, 0x78, 0xFD},
    {0x00, 0x00, 0x00, 0x80, 0x82}, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55, 0x55, 0x55},
    {0x00, 0x00, 0x00, 0x40, 0x41}, {0x00, 0x00, 0x01, 0x00, 0x04}, {0x00, 0x01, 0x00, 0x00, 0x10},
    {0x00, 0x04, 0x00, 0x00, 0x41}, {0x01, 0x00, 0x00, 0x00, 0x40}, {0x02, 0x00, 0x00, 0x00, 0x80},
    {0xFC, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0x00, 0x00, 0x00, 0xC0}, {0x0A, 0x0D, 0x20, 0x09, 0xDB},
};

// Bit j of the row word lands on bit k of the row byte exactly when j is k, k + 6, k + 12 or k + 18.
std::uint8_t mask_of_word_bit(int j)
{
    std::uint8_t mask = 0;
    for (int k = 0; k < 8; ++k)
        if (j == k || j == k + 6 || j == k + 12 || j == k + 18)
            mask = static_cast<std::uint8_t>(mask | (1u << k));
    return mask;
}

enum class mix { even, sparse, dense };

// Random bytes with half their bits set, or an eighth (many rows then show as
// drawn), or seven eighths (a count of set pixels then nears its most).
std::string random_bytes(std::mt19937& random, std::size_t n, mix m = mix::even)
{
    std::string s(n, '\0');
    for (char& c : s) {
        const auto a = random(), b = random(), d = random();
        c = static_cast<char>(m == mix::even ? a : m == mix::sparse ? a & b & d : a | b | d);
    }
    return s;
}

const unsigned char* bytes_of(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

} // namespace

int main()
{
    for (const fold_case& c : fold_cases)
        check(bmplist::fold_row(c.b0, c.b1, c.b2, c.b3) == c.expected,
              "fold_row " + hex(c.b0) + hex(c.b1) + hex(c.b2) + hex(c.b3));

    // The property: the fold is an OR of shifted copies, so any row folds to
    // the OR of what its set bits fold to alone.
    std::mt19937 random(20261220);
    bool or_of_bits = true;
    for (int n = 0; n < 100000; ++n) {
        const std::uint32_t w = static_cast<std::uint32_t>(random());
        std::uint8_t expected = 0;
        for (int j = 0; j < 32; ++j)
            if (w >> j & 1)
                expected = static_cast<std::uint8_t>(expected | mask_of_word_bit(j));
        or_of_bits = or_of_bits && bmplist::fold_row(static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                                                     static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)) == expected;
    }
    check(or_of_bits, "any row folds to the OR of its bits");

    // Blocks of every small size and a few large ones, against the reference:
    // the row bytes reversed, the entries, the preview lines and the counts.
    // (8, 15 to 17, 31 to 33: around the words of 8 bytes that fold_rows reverses from both ends)
    for (const mix m : {mix::even, mix::sparse, mix::dense})
    for (std::size_t rows : {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 100, 4096, 70001}) {
        const std::string bitmap = random_bytes(random, 62 + 4 * rows, m);
        const unsigned char* pixels = bytes_of(bitmap) + 62;
        std::string out(rows, '\0');
        bmplist::fold_rows(pixels, rows, reinterpret_cast<unsigned char*>(out.data()));
        const std::string name = std::to_string(rows) + (m == mix::even ? "" : m == mix::sparse ? " sparse" : " dense") + " rows";
        check(out == reference::packed(bitmap), name + ": fold_rows gives the reference's display.out");

        std::string text(bmplist::listing_max(rows), '\0');
        text.resize(bmplist::list_block(bytes_of(out), rows, true, true, text.data()));
        check(text == reference::listing(out), name + ": list_block gives the reference's listing");

        std::string preview;
        char line[bmplist::preview_line_max];
        for (std::size_t k = rows; k-- > 0;)
            preview.append(line, bmplist::preview_line(pixels + 4 * k, line));
        check(preview == reference::preview(bitmap), name + ": preview_line gives the reference's lines");

        // At a random width, and at 32, which is counted apart.
        for (const std::int64_t width : {static_cast<std::int64_t>(random() % 32 + 1), std::int64_t{32}}) {
            bmplist::picture_counts counts;
            counts.width = width;
            std::string headed = bitmap;
            headed[0] = 'B', headed[1] = 'M';
            for (int i = 0; i < 4; ++i)
                headed[18 + static_cast<std::size_t>(i)] = static_cast<char>(counts.width >> (8 * i));
            check(bmplist::counted_width(bytes_of(headed), 62) == counts.width, name + ": counted_width");
            // Counted in blocks of random sizes, as the command counts them.
            for (std::size_t done = 0; done < rows;) {
                const std::size_t n = std::min<std::size_t>(rows - done, random() % 5000 + 1);
                bmplist::count_pixels(pixels + 4 * done, n, counts);
                done += n;
            }
            const reference::pixel_count want = reference::count_pixels(headed);
            check(counts.rows == static_cast<std::int64_t>(rows) && counts.set_pixels == want.set &&
                      counts.early_rows == want.early_rows && counts.blurred_rows == want.blurred_rows &&
                      counts.drawn_set == want.drawn_set && counts.past_rows == want.past_rows && counts.any_bit == want.any,
                  name + ", width " + std::to_string(width) + ": count_pixels in blocks gives the reference's counts");
        }

        // The property of the listing: any split into blocks, each listed with
        // whether it is the first and the last, joins to the listing of the whole.
        std::string joined;
        for (std::size_t done = 0; done < rows;) {
            const std::size_t n = std::min<std::size_t>(rows - done, random() % 300 + 1);
            std::string part(bmplist::listing_max(n), '\0');
            part.resize(bmplist::list_block(bytes_of(out) + done, n, done == 0, done + n == rows, part.data()));
            joined += part;
            done += n;
        }
        check(joined == text, name + ": list_block in blocks joins to the whole listing");
    }

    // Entries of one and two digits; a "," before a block but the first, CR LF behind the last, nothing for no bytes.
    {
        const unsigned char values[] = {0x00, 0x0f, 0x10, 0xff, 0x0a};
        struct list_case {
            std::size_t n;
            bool first, last;
            const char* text;
        };
        const list_case cases[] = {{5, true, false, "$0,$f,$10,$ff,$a"}, {5, false, true, ",$0,$f,$10,$ff,$a\r\n"},
                                   {1, true, true, "$0\r\n"},         {2, false, false, ",$0,$f"},
                                   {0, true, true, ""},                  {0, false, false, ""}};
        for (const list_case& lc : cases) {
            char text[bmplist::listing_max(5)];
            const std::string got(text, bmplist::list_block(values, lc.n, lc.first, lc.last, text));
            check(got == lc.text, "list_block of " + std::to_string(lc.n) + " bytes: " + lc.text);
        }
    }

    // The layout: every byte laid out folds back to itself and shows as drawn,
    // each set pixel lighting one bit of its own.
    bool laid_out = true;
    for (unsigned v = 0; v < 256; ++v) {
        unsigned char row[4], reach[32];
        bmplist::lay_out(static_cast<std::uint8_t>(v), row);
        bmplist::picture_counts c;
        bmplist::count_pixels(row, 1, c);
        bmplist::reach_of_pixels(row, reach);
        int ones = 0;
        for (unsigned char r : reach)
            ones += r == bmplist::reach_one;
        laid_out = laid_out && bmplist::fold_row(row[0], row[1], row[2], row[3]) == v && c.blurred_rows == 0 &&
                   ones == std::popcount(v);
    }
    check(laid_out, "lay_out folds back to each byte, with one bit a pixel");

    check(!bmplist::describe_header(bmplist::bmp_header(2).data(), 62, 70), "the header the page writes fits the layout");

    // The rule bits_lit states is the one the fold follows: each pixel lights
    // what its bit of the row word, 31 - p, folds to alone.
    bool one_rule = true;
    for (int p = 0; p < 32; ++p)
        one_rule = one_rule && bmplist::bits_lit(p) == mask_of_word_bit(31 - p);
    check(one_rule, "bits_lit is the fold's rule");

    // fold_rows on blocks fed from the file's end, each into the next bytes,
    // gives display order: rows r0 r1 r2 r3 (file order) in blocks {r2 r3}
    // then {r0 r1} give fold(r3) fold(r2) fold(r1) fold(r0).
    {
        const unsigned char rows[] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 8};
        unsigned char out[4];
        bmplist::fold_rows(rows + 8, 2, out);
        bmplist::fold_rows(rows, 2, out + 2);
        check(out[0] == 8 && out[1] == 4 && out[2] == 2 && out[3] == 1, "fold_rows: blocks from the end give display order");
    }

    // The warnings as data: kinds in order, their numbers, and a hint given once.
    // 2 rows of 32: pixels 0 to 31 (all, 32 set, early, blurred), then pixel 31
    // (1 set, shown as drawn, 1 of 8 display pixels): 33 of 64 set.
    {
        bmplist::picture_counts c;
        const unsigned char rows[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01};
        bmplist::count_pixels(rows, 2, c);
        const auto w = bmplist::describe_bitmap(bmplist::bmp_header(2).data(), 62, 70, c, true);
        using k = bmplist::warning_kind;
        check(w.size() == 3 && w[0].kind == k::mostly_set && w[0].numbers == std::vector<std::int64_t>{33, 64} &&
                  w[1].kind == k::early_columns && w[1].numbers == std::vector<std::int64_t>{1, 2, 32} && !w[1].narrow &&
                  w[2].kind == k::not_as_drawn && w[2].numbers == std::vector<std::int64_t>{1, 2},
              "describe_bitmap: kinds and numbers");
        check(w.size() == 3 && !w[0].repeated && !w[1].repeated && w[2].repeated &&
                  w[1].hint_id == bmplist::hint_kind::draw_in_layout && w[2].hint_id == w[1].hint_id,
              "describe_bitmap: the layout hint given once, on the first warning that asks for it");
    }

    // The two shares at a tie: 20 of 32 pixels set and 5 of 8 display pixels,
    // both 5/8, name the row's share, the larger or equal one.
    {
        bmplist::picture_counts c;
        c.rows = 1, c.set_pixels = 20, c.drawn_set = 5, c.any_bit = true;
        const auto w = bmplist::describe_picture(c);
        check(!w.empty() && w[0].kind == bmplist::warning_kind::mostly_set && w[0].numbers == std::vector<std::int64_t>{20, 32},
              "describe_picture: a tie between the shares names the pixels' share");
    }

    // --allow's set: an allowed kind goes, and a hint it gave passes to the next warning that asks for it.
    {
        bmplist::picture_counts c;
        const unsigned char rows[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01};
        bmplist::count_pixels(rows, 2, c);
        auto w = bmplist::describe_bitmap(bmplist::bmp_header(2).data(), 62, 70, c, true);
        bmplist::settle_warnings(w, bmplist::kinds_named("early-columns") | bmplist::kinds_named("mostly-set"));
        check(w.size() == 1 && w[0].kind == bmplist::warning_kind::not_as_drawn && !w[0].repeated,
              "settle_warnings: allowed kinds dropped, the layout hint given by the one left");
        check(bmplist::kinds_named("mostly-set") == (bmplist::kind_bit(bmplist::warning_kind::mostly_set) |
                                                     bmplist::kind_bit(bmplist::warning_kind::mostly_set_on_display)) &&
                  bmplist::kinds_named("mostly_set") == 0 && bmplist::kinds_named("") == 0,
              "kinds_named: one name for both shares, none for a name not listed");
    }

    // C names: each byte outside [A-Za-z0-9_] made _, a _ before a leading digit, a _ behind a keyword of C or C++.
    {
        const std::pair<const char*, const char*> names[] = {
            {"icon", "icon"}, {"2-arrow", "_2_arrow"}, {"my icon 2", "my_icon_2"}, {"int", "int_"}, {"new", "new_"},
            {"Int", "Int"}, {"", "_"}, {"caf\xc3\xa9", "caf__"}, {"_x", "_x"}, {"a.b", "a_b"},
            {"_Bool", "_Bool_"}, {"__int128", "__int128_"}, {"main", "main_"}, {"_bool", "_bool"}};
        for (const auto& [stem, name] : names)
            check(bmplist::c_name(stem) == name, std::string("c_name(\"") + stem + "\") is " + bmplist::c_name(stem));
    }

    // NAME.h's entries: 14 bytes, in blocks of every split, give one text: 12
    // entries a line, a line break before the 13th, the array closed once.
    {
        unsigned char bytes[14];
        for (int i = 0; i < 14; ++i)
            bytes[i] = static_cast<unsigned char>(i * 19);
        std::string whole = bmplist::c_head("icon", 14), text(bmplist::c_max(14), '\0');
        whole += text.substr(0, bmplist::c_block(bytes, 14, 0, true, text.data()));
        const std::string want = "static const unsigned char icon[14] = {\n    0x00, 0x13, 0x26, 0x39, 0x4c, 0x5f, 0x72, 0x85, 0x98, "
                                 "0xab, 0xbe, 0xd1,\n    0xe4, 0xf7\n};\n#endif\n";
        check(whole.ends_with(want) && whole.find("#ifndef BMPLIST_icon_H\n#define BMPLIST_icon_H\n") != std::string::npos,
              "c_block: 14 entries, 12 a line, in a guard");
        for (std::size_t cut = 0; cut <= 14; ++cut) {
            std::string split = bmplist::c_head("icon", 14), part(bmplist::c_max(14), '\0');
            split += part.substr(0, bmplist::c_block(bytes, cut, 0, false, part.data()));
            split += part.substr(0, bmplist::c_block(bytes + cut, 14 - cut, cut, true, part.data()));
            check(split == whole, "c_block: split at " + std::to_string(cut) + " gives the same text");
        }
        std::string none = bmplist::c_head("icon", 0), end(bmplist::c_max(0), '\0');
        none += end.substr(0, bmplist::c_block(bytes, 0, 0, true, end.data()));
        check(none.find('[') == std::string::npos && none.ends_with("#endif\n"), "c_block: no rows, no array");
    }

    // A drawing's header (drawing_mark at byte 6) takes away the two shares and
    // the empty display, which are a picture's to second-guess, and nothing else:
    // 8 rows all set in pixels 0 to 31 warn mostly-set, early-columns and
    // not-as-drawn as a picture, and only the last two as a drawing; 8 empty rows
    // warn none-set as a picture, nothing as a drawing.
    {
        const std::vector<unsigned char> full(32, 0xff), none(32, 0);
        const auto kinds = [](const std::vector<unsigned char>& rows, bool drawing) {
            bmplist::picture_counts c;
            bmplist::count_pixels(rows.data(), 8, c);
            std::string k;
            for (const auto& w : bmplist::describe_bitmap(bmplist::bmp_header(8, drawing).data(), 62, 94, c, true))
                k += std::string(bmplist::kind_names[static_cast<int>(w.kind)]) + " ";
            return k;
        };
        check(kinds(full, false) == "mostly-set early-columns not-as-drawn " && kinds(full, true) == "early-columns not-as-drawn ",
              "drawing_mark: no share warning for a drawing, the layout's warnings stay: " + kinds(full, true));
        check(kinds(none, false) == "none-set " && kinds(none, true).empty(), "drawing_mark: an empty drawing is no warning");
        check(!bmplist::describe_header(bmplist::bmp_header(2, true).data(), 62, 70), "drawing_mark: the header still fits");
    }

    // An empty last block still ends the listing with CR LF.
    {
        const unsigned char one[] = {0x3c};
        char text[16];
        std::size_t n = bmplist::list_block(one, 1, true, false, text);
        n += bmplist::list_block(one, 0, false, true, text + n);
        check(std::string(text, n) == "$3c\r\n", "list_block: an empty last block ends the line");
    }

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
