// The page's own calls on bytes, beside the core it shares with the command:
// the header of a drawing, the layout, what each pixel reaches, a pasted
// listing read back, and a picture made one bit. Like the core, they open no file and start no thread.
#pragma once

#include "bmplist.h"
#include "picture.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bmplist {

// What a pixel of a row reaches on the display.
enum pixel_reach : unsigned char {
    reach_clear = 0,    // the pixel is not set
    reach_nothing = 1,  // set, in columns 0 to 5
    reach_one = 2,      // set, and lights one bit that no other set pixel lights
    reach_two = 3,      // set, and lights two bits
    reach_shared = 4,   // set, and lights one bit that another set pixel lights too
};

// Writes into reach the pixel_reach of each of the 32 pixels of row, pixel 0 first.
void reach_of_pixels(const unsigned char* row, unsigned char* reach);

// A pasted listing is read as the tool its lines came from reads them:
// - inside a C array's braces (a "{" outside any comment), as C: a leading 0
//   is octal (010 is 8, 08 is refused), 0x3c, 0b00111100, and Arduino's
//   B00111100; "&" and "#" are refused, as C reads neither as a number;
// - on a line of "dc.b", as dasm: a leading 0 is octal (dasm 2.20.14 made 08 of
//   "dc.b 010");
// - on a line of ".byt", as xa65: a leading 0 is decimal and &10 is octal
//   (xa 2.3.14 made 0a and 08 of ".byt 010" and ".byt &10");
// - on a line of "defb" or "db", as Z80 assemblers: &3c and #3c are hex;
// - on a line of ".byte" (ca65 2.19, which made 0a of ".byte 010") or another
//   directive, and on a line with none: a leading 0 is decimal, &3c is hex
//   (as Z80 and BBC assemblers write it), #$3c an immediate's $3c;
// - a form an assembler does not know at all is read as elsewhere, and a word
//   that starts with a letter is an entry only on a line with no directive
//   (FFh, B00111100) or, for B00111100, in C: to an assembler it is a name.
// "$3c", "0x3c", "3ch", "0FFh", "%00111100" and 0 to 255 read everywhere.

// One picture of a paste: the label before its entries ("" where none stands
// before them) and its bytes.
struct pasted_icon {
    std::string label;
    std::vector<unsigned char> bytes;
};

// Reads a listing into icons, one for each label or C array that has entries.
// An icon starts at an assembler label first on its line ("smiley:", or
// "smiley" before a directive) and at a C array's "{" (named as declared: "icon" of "uint8_t icon[8] = {").
// Entries on lines after a labelled one, with no label of their own, are that label's icon's.
// Entries before any label, or after a C array's closing "}", make an icon labelled "".
// A label followed by another label before any entry names no icon.
// A ";" right after a C array's "}" ends its declaration, so the next array on the line is read; any other ";" starts a comment.
// A string or a character ("ab", 'a') is refused rather than read, so that what it holds never reads as code.
// Returns a message that names the first bad entry and its line, with icons left empty, or nothing.
std::optional<std::string> parse_icons(const std::string& text, std::vector<pasted_icon>& icons);

// As parse_icons, all icons' bytes in the order they stand, and label the
// first label in the text, or "" where it has none: the page's one picture.
std::optional<std::string> parse_listing(const std::string& text, std::vector<unsigned char>& bytes, std::string& label);
std::optional<std::string> parse_listing(const std::string& text, std::vector<unsigned char>& bytes);

// The forms a label is written into.
enum class label_form { c, assembler };

// The label as an identifier of the form: for C, c_name's; for an assembler,
// every byte but ASCII letters, digits and _ made _, and a _ before a leading
// digit or in place of nothing, as examples/make/Makefile makes icons.s ("my icon 2" is my_icon_2 in both).
std::string identifier_for(std::string_view label, label_form form);

// s as a JSON string, in its quotes: a quote, a backslash and every control
// character (C0 and DEL) escaped, so that no name or text a warning holds can end it or break its line.
std::string json_string(std::string_view s);

// The warnings as the page reads them, a JSON array of {kind, numbers, hint,
// narrow, repeated, text, hintText}: kind as kind_names has it, hint as
// hint_names, text and hintText the command's words (hintText "" where the
// warning is repeated). The page builds its lines from these alone.
std::string warnings_json(const std::vector<warning>& warnings);

// The names the page takes from the core: {kinds, hints, fixes, maxPictureRows},
// kind_names, hint_names and fix_names in their order, and max_picture_rows.
std::string names_json();

} // namespace bmplist
