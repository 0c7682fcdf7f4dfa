// The floor for bmplist's start-up and for many bitmaps in one run: for each
// NAME.bmp given (display.bmp when none is), the same opens with plain stdio
// and the same two small files, no checks, no buffers of its own. Built fully
// static, as bmplist is on Linux.
#include <cstdio>
#include <string>

namespace {

void convert(const std::string& bitmap)
{
    const std::string stem = bitmap.substr(0, bitmap.size() - 4);
    std::FILE* in = std::fopen(bitmap.c_str(), "rb");
    std::FILE* out = std::fopen((stem + ".out").c_str(), "wb");
    std::fseek(in, 0, SEEK_END);
    const long rows = (std::ftell(in) - 62) / 4;
    unsigned char row[4];
    std::fseek(in, 62, SEEK_SET);
    for (long n = rows; n > 0 && std::fread(row, 1, 4, in) == 4;) {
        const unsigned w = unsigned{row[0]} << 24 | unsigned{row[1]} << 16 | unsigned{row[2]} << 8 | row[3];
        std::fseek(out, --n, SEEK_SET);
        std::fputc(static_cast<int>((w >> 18 | w >> 12 | w >> 6 | w) & 0xFF), out);
    }
    std::fclose(in);
    std::fclose(out);
    in = std::fopen((stem + ".out").c_str(), "rb");
    out = std::fopen((stem + ".txt").c_str(), "wb");
    const char* separator = "";
    for (int c; (c = std::fgetc(in)) != EOF; separator = ",")
        std::fprintf(out, "%s$%x", separator, static_cast<unsigned>(c));
    if (*separator != '\0')
        std::fputs("\r\n", out);
    std::fclose(in);
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1)
        convert("display.bmp");
    for (int i = 1; i < argc; ++i)
        convert(argv[i]);
    return 0;
}
