// Writes a random display.bmp of a given size and, computed the plainest way
// (the whole file in memory, one row at a time, printf for the hex), the
// expected.out and expected.txt that the converter must produce from it.
// usage: bmplist_reference SEED SIZE
//        bmplist_reference --from BITMAP     (display.bmp a copy of BITMAP)
//        bmplist_reference --list OUT        (only expected.txt, the listing of OUT)
//        bmplist_reference --preview BITMAP  (only expected.preview: each row of
//                                             BITMAP, last first, beside its byte)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

bool write_file(const char* name, const std::string& bytes)
{
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool read_file(const char* name, std::string& bytes)
{
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr)
        return false;
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.append(block, got);
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bmplist_reference SEED SIZE | --from BITMAP | --list OUT | --preview BITMAP\n");
        return 2;
    }
    std::string bitmap;
    const bool list_only = std::string(argv[1]) == "--list";
    const bool preview_only = std::string(argv[1]) == "--preview";
    std::string out;
    if (list_only) {
        if (!read_file(argv[2], out)) {
            std::perror(argv[2]);
            return 1;
        }
    } else if (std::string(argv[1]) == "--from" || preview_only) {
        if (!read_file(argv[2], bitmap)) {
            std::perror(argv[2]);
            return 1;
        }
    } else {
        std::mt19937 random(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)));
        bitmap.resize(static_cast<std::size_t>(std::strtoll(argv[2], nullptr, 10)));
        for (char& c : bitmap)
            c = static_cast<char>(random());
    }
    const long long size = static_cast<long long>(bitmap.size());

    std::vector<unsigned char> rows;
    for (long long at = 62; at + 4 <= size; at += 4) {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | static_cast<unsigned char>(bitmap[static_cast<std::size_t>(at + i)]);
        rows.push_back(static_cast<unsigned char>((w >> 18) | (w >> 12) | (w >> 6) | w));
    }
    if (!list_only)
        out.assign(rows.rbegin(), rows.rend());
    std::string txt;
    char entry[8];
    for (unsigned char b : out) {
        std::snprintf(entry, sizeof entry, "$%x,", static_cast<unsigned>(b));
        txt += entry;
    }
    if (!txt.empty()) {
        txt.back() = '\r';
        txt += '\n';
    }
    if (preview_only) {
        // Pixel p of a row is bit 7 - p % 8 of its byte p / 8; the byte is the
        // row's fold, its entry the listing's text without the ",".
        std::string preview;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const std::size_t at = 62 + 4 * (rows.size() - 1 - k);
            for (int p = 0; p < 32; ++p) {
                if (p == 6)
                    preview += ' ';
                preview += (static_cast<unsigned char>(bitmap[at + p / 8]) >> (7 - p % 8) & 1) ? '#' : '.';
            }
            preview += "  ";
            const unsigned byte = static_cast<unsigned char>(out[k]);
            for (int b = 7; b >= 0; --b)
                preview += (byte >> b & 1) ? '#' : '.';
            std::snprintf(entry, sizeof entry, "  $%x\n", byte);
            preview += entry;
        }
        if (!write_file("expected.preview", preview)) {
            std::perror("bmplist_reference");
            return 1;
        }
        return 0;
    }
    if (list_only ? !write_file("expected.txt", txt)
                  : !write_file("display.bmp", bitmap) || !write_file("expected.out", out) ||
                        !write_file("expected.txt", txt)) {
        std::perror("bmplist_reference");
        return 1;
    }
    return 0;
}
