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

// The value of an entry $3c, 0x3c, 3ch (a digit first), %00111100, 0b00111100 or 60 (in C, 074 is octal); -1
// where w is none, 256 over 255.
int entry_value(std::string_view w, bool c)
{
    constexpr std::string_view hex = "0123456789abcdefABCDEF";
    const auto starts = [&w](std::string_view p) { return w.size() > p.size() && w.substr(0, p.size()) == p; };
    int base = 16;
    if (starts("$") || starts("0x") || starts("0X"))
        w.remove_prefix(w[0] == '$' ? 1 : 2);
    else if (w.size() > 1 && (w.back() == 'h' || w.back() == 'H'))
        w.remove_suffix(1);
    else if (starts("%") || starts("0b") || starts("0B"))
        base = 2, w.remove_prefix(w[0] == '%' ? 1 : 2);
    else
        base = c && w.size() > 1 && w[0] == '0' ? 8 : 10;
    if (!all_of(w, base == 16 ? hex : base == 2 ? "01" : base == 8 ? "01234567" : "0123456789"))
        return -1;
    w.remove_prefix(std::min(w.find_first_not_of('0'), w.size() - 1));
    if (w.size() > (base == 2 ? 8u : 3u))
        return 256;
    int v = 0;
    for (const char ch : w)  // A to F stand behind a to f in hex
        v = v * base + static_cast<int>(hex.find(ch) < 16 ? hex.find(ch) : hex.find(ch) - 6);
    return v;
}

bool directive(std::string w)
{
    for (char& ch : w)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string_view d : {"byte", "db", "dc.b", "!byte", "!by", "!8", "fcb", "defb", "dfb"})
        if (w == d || (d[0] != '!' && w.size() == d.size() + 1 && w[0] == '.' && w.substr(1) == d))
            return true;
    return false;
}

// A label's or a C declaration's word: a name, or an array's brackets.
bool name(std::string_view w)
{
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_.@";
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

} // namespace

std::optional<std::string> parse_listing(const std::string& text, std::vector<unsigned char>& bytes)
{
    std::string label;
    return parse_listing(text, bytes, label);
}

std::optional<std::string> parse_listing(const std::string& text, std::vector<unsigned char>& bytes, std::string& label)
{
    bytes.clear();
    label.clear();
    const bool c = text.find('{') != std::string::npos;
    const auto labelled = [&label](const std::string& name) {
        if (label.empty())
            label = name;
    };
    std::size_t line = 1, entry = 0, at = 0, entry_line = 0;
    std::vector<std::string> held;  // words since the last entry: a label without its colon, or a C declaration
    bool comma = false;             // a comma behind the last entry
    bool sizing = false;            // within a C array's brackets, which may hold arithmetic: "[8 * 2]"
    const auto where = [&line] { return "line " + std::to_string(line) + ": "; };
    const auto stray = [&](const std::string& w) {
        return where() + "\"" + w + "\" is not an entry ($3c, 0x3c, 3ch or 0 to 255), a label, a directive or a comment";
    };
    const auto starts = [&](std::size_t i, const char* p) { return text.compare(i, 2, p) == 0; };
    while (at < text.size()) {
        const char ch = text[at];
        if (ch == ';' || starts(at, "//")) {
            at = text.find('\n', at);
        } else if (starts(at, "/*")) {
            const std::size_t end = text.find("*/", at + 2);
            if (end == std::string::npos)
                return where() + "a comment /* is never closed by */";
            line += static_cast<std::size_t>(std::count(text.data() + at, text.data() + end, '\n'));
            at = end + 2;
        } else if (ch == ',') {
            if (!held.empty())
                return stray(held.front());
            if (comma)
                return where() + "two commas with no entry between them";
            comma = !bytes.empty(), ++at;
        } else if (std::string_view("{}=:\n").find(ch) != std::string_view::npos || std::isspace(static_cast<unsigned char>(ch))) {
            // A C array's declaration stands before "{", a label before ":".
            if (ch == '{')
                labelled(declared(held)), held.clear();
            if (ch == ':' && held.size() == 1 && name(held[0]))
                labelled(held[0]), held.clear();
            line += ch == '\n', ++at;
        } else {
            std::size_t end = at;
            while (end < text.size() && std::string_view(",;{}=:").find(text[end]) == std::string_view::npos &&
                   !std::isspace(static_cast<unsigned char>(text[end])) && !starts(end, "//") && !starts(end, "/*"))
                ++end;
            const std::string w = text.substr(at, end - at);
            at = end;
            const std::size_t open = w.rfind('[');
            if (sizing || (open != std::string::npos && (open == 0 || name(w.substr(0, open))))) {
                held.push_back(w);
                sizing = w.find(']', sizing ? 0 : open) == std::string::npos;
            } else if (directive(w) && held.size() <= 1) {
                if (!held.empty())
                    labelled(held[0]);
                held.clear();
            } else if (w[0] == '$' || w[0] == '%' || std::isdigit(static_cast<unsigned char>(w[0]))) {
                const int v = entry_value(w, c);
                if (v < 0 || v > 255)
                    return where() + "entry " + std::to_string(entry + 1) + ", \"" + w + "\", is " +
                           (v < 0 ? "not a byte: $3c, 0x3c, 3ch, %00111100 or 0 to 255" : "over 255");
                if (!held.empty())
                    return stray(held.front());
                // On one line, entries stand apart by commas: "$4 2" is no two bytes.
                if (!bytes.empty() && !comma && entry_line == line)
                    return where() + "\"" + w + "\" follows entry " + std::to_string(entry) + " with no comma between them";
                bytes.push_back(static_cast<unsigned char>(v));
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
    if (bytes.empty())
        return std::string("no entries: a listing is entries such as $82,$fd or 0x82, 0xfd");
    return std::nullopt;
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
