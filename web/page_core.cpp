// The core's calls that only the page makes: a header for a drawing, the layout,
// what each pixel reaches, and a pasted listing read back into bytes.
#include "page_core.h"

#include "decode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bmplist {

void reach_of_pixels(const unsigned char* row, unsigned char* reach)
{
    const std::uint32_t v = std::uint32_t{row[0]} << 24 | std::uint32_t{row[1]} << 16 | std::uint32_t{row[2]} << 8 | row[3];
    // The row's four windows, each as a byte whose bit k is the pixel that lights bit k.
    const std::uint32_t a = v & 0xff, b = v >> 6 & 0xff, c = v >> 12 & 0xff, d = v >> 18 & 0xff;
    const std::uint32_t shared = (a & b) | (a & c) | (a & d) | (b & c) | (b & d) | (c & d);
    for (int p = 0; p < 32; ++p) {
        const unsigned bits = bits_lit(p);
        reach[p] = (v >> (31 - p) & 1) == 0 ? reach_clear
                   : bits == 0               ? reach_nothing
                   : std::popcount(bits) == 2 ? reach_two
                   : (shared & bits) != 0    ? reach_shared
                                             : reach_one;
    }
}

namespace {

bool all_of(std::string_view s, std::string_view chars) { return !s.empty() && s.find_first_not_of(chars) == s.npos; }

constexpr std::string_view hex_digits = "0123456789abcdefABCDEF";
constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_.@";

// Whose numbers a line's entries are: page_core.h says what each reads differently.
enum class reading { bare, c, dasm, xa, z80, other };

// FFh, a word of hex digits behind an h: a number only where no tool the line came from would take it for a name.
bool letter_hex(std::string_view w)
{
    return w.size() > 1 && (w.back() == 'h' || w.back() == 'H') && all_of(w.substr(0, w.size() - 1), hex_digits);
}

// Arduino's binary.h names B0 to B11111111; longer ones it has not, and are caught as no byte.
bool arduino(std::string_view w) { return w.size() > 1 && w[0] == 'B' && all_of(w.substr(1), "01"); }

// A word as a message quotes it: a pasted word may be a whole file long, so at
// most 40 bytes of it, cut where a UTF-8 character starts, and "..." after.
std::string quoted(std::string_view w)
{
    constexpr std::size_t most = 40;
    if (w.size() <= most)
        return std::string(w);
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(w[cut]) & 0xc0) == 0x80)
        --cut;
    return std::string(w.substr(0, cut)) + "...";
}

// The value of an entry as r reads it; -1 where w is none, 256 over 255.
int entry_value(std::string_view w, reading r)
{
    const auto starts = [&w](std::string_view p) { return w.size() > p.size() && w.substr(0, p.size()) == p; };
    int base = 16;
    if ((w[0] == '#' || w[0] == '&') && r == reading::c)
        return -1;
    if (starts("#")) {
        w.remove_prefix(1);
        // sjasmplus and its kin write hex as #3c; to a 6502 assembler # only marks an immediate.
        if (r != reading::z80 || !all_of(w, hex_digits))
            return w[0] == '#' ? -1 : entry_value(w, r);
    } else if (starts("&")) {
        base = r == reading::xa ? 8 : 16, w.remove_prefix(1);
    } else if (starts("$") || starts("0x") || starts("0X")) {
        w.remove_prefix(w[0] == '$' ? 1 : 2);
    } else if (w.size() > 1 && (w.back() == 'h' || w.back() == 'H')) {
        w.remove_suffix(1);
    } else if (arduino(w)) {
        if (w.size() > 9)
            return -1;
        base = 2, w.remove_prefix(1);
    } else if (starts("%") || starts("0b") || starts("0B")) {
        base = 2, w.remove_prefix(w[0] == '%' ? 1 : 2);
    } else {
        base = (r == reading::c || r == reading::dasm) && w.size() > 1 && w[0] == '0' ? 8 : 10;
    }
    if (!all_of(w, base == 16 ? hex_digits : base == 2 ? "01" : base == 8 ? "01234567" : "0123456789"))
        return -1;
    w.remove_prefix(std::min(w.find_first_not_of('0'), w.size() - 1));
    if (w.size() > (base == 2 ? 8u : 3u))
        return 256;
    int v = 0;
    for (const char ch : w)  // A to F stand behind a to f in hex
        v = v * base + static_cast<int>(hex_digits.find(ch) < 16 ? hex_digits.find(ch) : hex_digits.find(ch) - 6);
    return v;
}

// The reading a directive's line takes, or nothing where w is no directive.
std::optional<reading> directive(std::string w)
{
    for (char& ch : w)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::pair<std::string_view, reading> known[] = {
        {"byte", reading::other}, {"db", reading::z80},  {"dc.b", reading::dasm},   {"!byte", reading::other},
        {"!by", reading::other},  {"!8", reading::other}, {"fcb", reading::other},  {"defb", reading::z80},
        {"dfb", reading::other},  {"byt", reading::xa}};
    for (const auto& [d, r] : known)
        if (w == d || (d[0] != '!' && w.size() == d.size() + 1 && w[0] == '.' && w.substr(1) == d))
            return r;
    return std::nullopt;
}

// A label's or a C declaration's word: a name, or an array's brackets.
bool name(std::string_view w)
{
    return all_of(w, "[]0123456789") || (letters.find(w[0]) != w.npos && all_of(w, "[]0123456789*abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_.@"));
}

// The name a C declaration's words give: the word before its brackets ("icon[]", or "icon" "[8]"), else its last word.
std::string declared(const std::vector<std::string>& words)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t bracket = words[i].find('[');
        if (bracket != std::string::npos)
            return bracket > 0 ? words[i].substr(0, bracket) : i > 0 ? words[i - 1] : "";
    }
    return words.empty() || std::isdigit(static_cast<unsigned char>(words.back()[0])) ? "" : words.back();
}

// Reads text into icons, as parse_icons; first_label is the text's first label, even one that names no icon.
std::optional<std::string> read(const std::string& text, std::vector<pasted_icon>& icons, std::string& first_label)
{
    icons.clear();
    first_label.clear();
    std::size_t line = 1, entry = 0, at = 0, entry_line = 0;
    std::vector<std::string> held;    // words since the last entry: a label without its colon, or a C declaration
    bool comma = false;               // a comma behind the icon's last entry
    bool sizing = false;              // within a C array's brackets, which may hold arithmetic: "[8 * 2]"
    std::size_t depth = 0;            // within how many braces
    bool closed = false;              // a C array's "}" the last thing read, so that a ";" ends its declaration
    reading line_reading = reading::bare;
    // An icon begins: a label after a label with no entries takes its place; a nameless "{" keeps it.
    const auto begin = [&](const std::string& label) {
        if (!label.empty() && first_label.empty())
            first_label = label;
        if (!icons.empty() && icons.back().bytes.empty())
            icons.back().label = label.empty() ? icons.back().label : label;
        else
            icons.push_back({label, {}});
        comma = false, entry_line = 0;
    };
    // Assemblers take a label only first on its line: after entries, "eyes:" is no icon.
    const auto line_clear = [&] { return icons.empty() || icons.back().bytes.empty() || entry_line != line; };
    const auto where = [&line] { return "line " + std::to_string(line) + ": "; };
    const auto stray = [&](const std::string& w) {
        const std::string hint = letter_hex(w)   ? ": an assembler takes " + w + " for a name; write 0" + w
                                 : arduino(w)    ? ": B and bits are Arduino's, read in a C array or on a line with no directive"
                                                 : "";
        return where() + "\"" + quoted(w) + "\" is not an entry ($3c, 0x3c, 3ch or 0 to 255), a label, a directive or a comment" + hint;
    };
    const auto starts = [&](std::size_t i, const char* p) { return text.compare(i, 2, p) == 0; };
    // The next character on the line after i that is no space or tab, or '\n' at its end.
    const auto next = [&](std::size_t i) {
        i = text.find_first_not_of(" \t\r", i);
        return i == std::string::npos ? '\n' : text[i];
    };
    while (at < text.size()) {
        const char ch = text[at];
        if (ch == ';' && closed) {
            closed = false, ++at;
        } else if (ch == ';' || starts(at, "//")) {
            at = text.find('\n', at);
        } else if (starts(at, "/*")) {
            const std::size_t end = text.find("*/", at + 2);
            if (end == std::string::npos)
                return where() + "a comment /* is never closed by */";
            const auto lines = static_cast<std::size_t>(std::count(text.data() + at, text.data() + end, '\n'));
            line += lines;
            line_reading = lines > 0 ? reading::bare : line_reading;
            at = end + 2;
        } else if (ch == ',') {
            if (!held.empty())
                return stray(held.front());
            if (comma)
                return where() + "two commas with no entry between them";
            comma = !icons.empty() && !icons.back().bytes.empty(), closed = false, ++at;
        } else if (std::string_view("{}=:\n").find(ch) != std::string_view::npos || std::isspace(static_cast<unsigned char>(ch))) {
            // A C array's declaration stands before "{", a label before ":".
            if (ch == '{') {
                if (depth++ == 0)
                    begin(declared(held));
                held.clear(), closed = false;
            } else if (ch == '}' && depth > 0 && --depth == 0) {
                closed = true;
                icons.push_back({"", {}});  // what follows the array is none of it
            } else if (ch == ':' && held.size() == 1 && name(held[0]) && depth == 0) {
                if (line_clear())
                    begin(held[0]);
                held.clear();
            } else if (ch == '\n') {
                line_reading = reading::bare, ++line;
            }
            ++at;
        } else {
            std::size_t end = at;
            while (end < text.size() && std::string_view(",;{}=:").find(text[end]) == std::string_view::npos &&
                   !std::isspace(static_cast<unsigned char>(text[end])) && !starts(end, "//") && !starts(end, "/*"))
                ++end;
            const std::string w = text.substr(at, end - at);
            at = end, closed = false;
            const reading r = depth > 0 ? reading::c : line_reading;
            const std::size_t open = w.rfind('[');
            // FFh and B00111100 stand where a name could: only as the last word before a comma, a comment or the line's end.
            const char after = next(end);
            const bool lettered = (r == reading::bare && letter_hex(w)) || ((r == reading::bare || r == reading::c) && arduino(w));
            // "#include" and "&x" are words of C, not entries.
            const bool marked = w.size() > 1 && (w[0] == '&' || w[0] == '#') &&
                                (std::isdigit(static_cast<unsigned char>(w[1])) || (w[0] == '#' && std::string_view("$%&").find(w[1]) != std::string_view::npos) ||
                                 ((w[0] == '&' || r == reading::z80) && hex_digits.find(w[1]) != std::string_view::npos));
            const bool entry_like = w[0] == '$' || w[0] == '%' || marked || std::isdigit(static_cast<unsigned char>(w[0])) ||
                                    (lettered && std::string_view(",;}/\n").find(after) != std::string_view::npos);
            if (w[0] == '"' || w[0] == '\'')
                return where() + quoted(w) + ": a string or a character is not read; write its bytes as entries";
            if (sizing || (open != std::string::npos && (open == 0 || name(w.substr(0, open))))) {
                held.push_back(w);
                sizing = w.find(']', sizing ? 0 : open) == std::string::npos;
            } else if (const auto d = directive(w); d && held.size() == 1 && c_name(held[0]) == held[0] + "_") {
                held.clear();  // Arduino's type: "const byte icon[] = {"
            } else if (d && held.size() <= 1) {
                if (!held.empty() && depth == 0 && line_clear())
                    begin(held[0]);
                held.clear();
                line_reading = *d;
            } else if (entry_like) {
                const int v = entry_value(w, r);
                if (v < 0 || v > 255)
                    return where() + "entry " + std::to_string(entry + 1) + ", \"" + w + "\", is " +
                           (v < 0 ? "not a byte: $3c, 0x3c, 3ch, %00111100 or 0 to 255" : "over 255");
                if (!held.empty())
                    return stray(held.front());
                if (icons.empty())
                    icons.push_back({"", {}});
                // On one line, entries stand apart by commas: "$4 2" is no two bytes.
                if (!icons.back().bytes.empty() && !comma && entry_line == line)
                    return where() + "\"" + quoted(w) + "\" follows entry " + std::to_string(entry) + " with no comma between them";
                icons.back().bytes.push_back(static_cast<unsigned char>(v));
                comma = false, ++entry, entry_line = line;
            } else if (name(w)) {
                held.push_back(w);
            } else {
                return stray(w);
            }
        }
    }
    if (!held.empty())
        return stray(held.front());
    std::erase_if(icons, [](const pasted_icon& i) { return i.bytes.empty(); });
    if (icons.empty())
        return std::string("no entries: a listing is entries such as $82,$fd or 0x82, 0xfd");
    return std::nullopt;
}

} // namespace

std::optional<std::string> parse_icons(const std::string& text, std::vector<pasted_icon>& icons)
{
    std::string first;
    auto message = read(text, icons, first);
    if (message)
        icons.clear();
    return message;
}

std::optional<std::string> parse_listing(const std::string& text, std::vector<unsigned char>& bytes)
{
    std::string label;
    return parse_listing(text, bytes, label);
}

std::optional<std::string> parse_listing(const std::string& text, std::vector<unsigned char>& bytes, std::string& label)
{
    std::vector<pasted_icon> icons;
    auto message = read(text, icons, label);
    bytes.clear();
    for (const pasted_icon& i : icons)
        bytes.insert(bytes.end(), i.bytes.begin(), i.bytes.end());
    if (message)
        bytes.clear(), label.clear();
    return message;
}

std::string identifier_for(std::string_view label, label_form form)
{
    if (form == label_form::c)
        return c_name(label);
    std::string id(label.empty() || (label[0] >= '0' && label[0] <= '9') ? "_" : "");
    for (const char ch : label)
        id += std::isalnum(static_cast<unsigned char>(ch)) && static_cast<unsigned char>(ch) < 0x80 ? ch : '_';
    return id;
}

std::string json_string(std::string_view s)
{
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7f) {
            // By hand: the C library's formatting would bring the WebAssembly's imports of the system.
            constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += ch;
    }
    return out + "\"";
}

std::string warnings_json(const std::vector<warning>& warnings)
{
    std::string out = "[";
    for (const warning& w : warnings) {
        std::string numbers;
        for (const std::int64_t n : w.numbers)
            numbers += (numbers.empty() ? "" : ",") + std::to_string(n);
        out += std::string(out.size() > 1 ? "," : "") + "{\"kind\":" + json_string(kind_names[static_cast<int>(w.kind)]) +
               ",\"numbers\":[" + numbers + "],\"hint\":" + json_string(hint_names[static_cast<int>(w.hint_id)]) +
               ",\"narrow\":" + (w.narrow ? "true" : "false") + ",\"repeated\":" + (w.repeated ? "true" : "false") +
               ",\"text\":" + json_string(w.text) + ",\"hintText\":" + json_string(w.repeated ? "" : w.hint) + "}";
    }
    return out + "]";
}

std::string names_json()
{
    const auto list = [](const auto& names) {
        std::string out;
        for (const char* n : names)
            out += (out.empty() ? "" : ",") + json_string(n);
        return "[" + out + "]";
    };
    return "{\"kinds\":" + list(kind_names) + ",\"hints\":" + list(hint_names) + ",\"fixes\":" + list(fix_names) +
           ",\"maxPictureRows\":" + std::to_string(max_picture_rows) + "}";
}

} // namespace bmplist
