// Writes a random display.bmp of a given size and the expected.out and
// expected.txt that the converter must produce from it, by the plain
// conversion of reference.h.
// usage: bmplist_reference SEED SIZE
//        bmplist_reference --from BITMAP     (display.bmp a copy of BITMAP)
//        bmplist_reference --list OUT        (only expected.txt, the listing of OUT)
//        bmplist_reference --preview BITMAP  (only expected.preview, the preview of BITMAP)
#include "reference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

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
    const std::string mode = argv[1];
    std::string input;
    if (mode == "--list" || mode == "--from" || mode == "--preview") {
        if (!read_file(argv[2], input)) {
            std::perror(argv[2]);
            return 1;
        }
    } else {
        std::mt19937 random(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)));
        input.resize(static_cast<std::size_t>(std::strtoll(argv[2], nullptr, 10)));
        for (char& c : input)
            c = static_cast<char>(random());
    }
    bool ok;
    if (mode == "--list") {
        ok = write_file("expected.txt", reference::listing(input));
    } else if (mode == "--preview") {
        ok = write_file("expected.preview", reference::preview(input));
    } else {
        const std::string out = reference::packed(input);
        ok = write_file("display.bmp", input) && write_file("expected.out", out) &&
             write_file("expected.txt", reference::listing(out));
    }
    if (!ok) {
        std::perror("bmplist_reference");
        return 1;
    }
    return 0;
}
