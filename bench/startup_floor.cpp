// The floor for bmplist's start-up: the same three opens with plain stdio, the
// same two small files, no checks, no threads, no buffers of its own. Built
// fully static, as bmplist is on Linux.
#include <cstdio>

int main()
{
    std::FILE* in = std::fopen("display.bmp", "rb");
    std::FILE* out = std::fopen("display.out", "wb");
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
    in = std::fopen("display.out", "rb");
    out = std::fopen("display.txt", "wb");
    const char* separator = "";
    for (int c; (c = std::fgetc(in)) != EOF; separator = ",")
        std::fprintf(out, "%s$%x", separator, static_cast<unsigned>(c));
    if (*separator != '\0')
        std::fputs("\r\n", out);
    std::fclose(in);
    std::fclose(out);
    return 0;
}
