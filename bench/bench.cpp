// Times bmplist against its I/O floor, cp and hexdump on random bitmaps, and its
// start-up against a plain static program doing the same; prints Markdown tables of medians.
// usage: bmplist_bench BMPLIST [ROUNDS]   (ROUNDS: 5 when not given)
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct sample {
    double seconds;
    long peak_kib;
};

// Runs argv in dir with standard output to out (or /dev/null) and returns its wall time and peak RSS.
sample run(const std::vector<std::string>& argv, const fs::path& dir, const char* out = nullptr)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        const int fd = out ? open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644) : open("/dev/null", O_WRONLY);
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bmplist_bench: %s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return {took.count(), usage.ru_maxrss};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long most(const std::vector<sample>& v)
{
    long peak = 0;
    for (const sample& s : v)
        peak = std::max(peak, s.peak_kib);
    return peak;
}

std::vector<double> seconds(const std::vector<sample>& v)
{
    std::vector<double> out;
    for (const sample& s : v)
        out.push_back(s.seconds);
    return out;
}

void write_random(const fs::path& file, std::uint64_t size)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t x = 0x9E3779B97F4A7C15u ^ size;
    for (std::uint64_t done = 0; done < size;) {
        for (std::uint64_t& w : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            w = x;
        }
        if (done == 0 && size >= 62) {
            // A one-bit BMP header of the right height, so that no warning is printed.
            const std::uint32_t rows = static_cast<std::uint32_t>((size - 62) / 4);
            unsigned char h[62] = {'B', 'M'};
            const auto put = [&](int at, std::uint32_t v) {
                for (int i = 0; i < 4; ++i)
                    h[at + i] = static_cast<unsigned char>(v >> (8 * i));
            };
            put(10, 62), put(14, 40), put(18, 32), put(22, rows), put(26, 1 | 1 << 16);
            std::memcpy(block.data(), h, sizeof h);
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, block.size() * 8));
        std::fwrite(block.data(), 1, n, f);
        done += n;
    }
    std::fclose(f);
}

std::string label(std::uint64_t size)
{
    return size >= (1u << 20) ? std::to_string(size >> 20) + " MiB" : std::to_string(size >> 10) + " KiB";
}

fs::path beside(const std::string& program, const char* name)
{
    return fs::path(program).parent_path() / name;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bmplist_bench BMPLIST [ROUNDS]\n");
        return 2;
    }
    const std::string bmplist = fs::absolute(argv[1]).string();
    const std::string io_floor = beside(bmplist, "bmplist_io_floor").string();
    const std::string startup_floor = beside(bmplist, "bmplist_startup_floor").string();
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string temp = (fs::temp_directory_path() / "bmplist-bench-XXXXXX").string();
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("bmplist_bench: mkdtemp");
        return 1;
    }
    const fs::path dir = name.data();

    std::printf("| bitmap | bmplist | I/O floor | cp | bmplist / I/O floor | bmplist / cp | hexdump on display.out "
                "| hexdump / bmplist | peak RSS bmplist | peak RSS cp |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (std::uint64_t size : {std::uint64_t{1} << 10, std::uint64_t{1} << 20, std::uint64_t{64} << 20,
                               std::uint64_t{512} << 20}) {
        write_random(dir / "display.bmp", size);
        run({"cat", "display.bmp"}, dir);  // warms the page cache
        run({bmplist}, dir);
        fs::rename(dir / "display.out", dir / "listed.out");
        const std::string listing_size = std::to_string(fs::file_size(dir / "display.txt"));
        std::vector<sample> ours, floor, cp, hexdump;
        std::vector<double> to_floor, to_cp;
        for (int r = 0; r < rounds; ++r) {
            for (const char* f : {"display.out", "display.txt", "copy.bmp", "hexdump.txt"})
                fs::remove(dir / f);
            sync();
            ours.push_back(run({bmplist}, dir));
            fs::remove(dir / "display.out");
            fs::remove(dir / "display.txt");
            sync();
            floor.push_back(run({io_floor, listing_size}, dir));
            sync();
            cp.push_back(run({"cp", "display.bmp", "copy.bmp"}, dir));
            to_floor.push_back(ours.back().seconds / floor.back().seconds);
            to_cp.push_back(ours.back().seconds / cp.back().seconds);
            sync();
            hexdump.push_back(run({"hexdump", "-v", "-e", "1/1 \"$%x,\"", "listed.out"}, dir,
                                  (dir / "hexdump.txt").c_str()));
        }
        const double t = median(seconds(ours));
        std::printf("| %s | %.4f s | %.4f s | %.4f s | %.2f | %.2f | %.4f s | %.1f | %ld KiB | %ld KiB |\n",
                    label(size).c_str(), t, median(seconds(floor)), median(seconds(cp)), median(to_floor),
                    median(to_cp), median(seconds(hexdump)), median(seconds(hexdump)) / t, most(ours), most(cp));
        std::fflush(stdout);
    }
    std::printf("\n(bmplist / I/O floor and bmplist / cp: medians of the ratios within each round)\n");

    // Peak memory on a sparse bitmap of 2 GiB: its reads cost next to nothing.
    fs::remove_all(dir);
    fs::create_directory(dir);
    {
        std::FILE* f = std::fopen((dir / "display.bmp").c_str(), "wb");
        std::fclose(f);
        fs::resize_file(dir / "display.bmp", (std::uint64_t{2} << 30) + 62);
    }
    const sample sparse = run({bmplist}, dir);
    std::printf("\n| sparse 2 GiB bitmap | bmplist | peak RSS bmplist |\n|---|---|---|\n");
    std::printf("| one run | %.2f s | %ld KiB |\n", sparse.seconds, sparse.peak_kib);

    // Start-up: a 70-byte bitmap, against the plain static program doing the same.
    fs::remove_all(dir);
    fs::create_directory(dir);
    std::FILE* f = std::fopen((dir / "display.bmp").c_str(), "wb");
    for (int i = 0; i < 70; ++i)
        std::fputc(i, f);
    std::fclose(f);
    std::vector<double> ours, floor, nothing;
    std::vector<double> ratios;
    for (int r = 0; r < 201; ++r) {
        ours.push_back(run({bmplist}, dir).seconds);
        floor.push_back(run({startup_floor}, dir).seconds);
        nothing.push_back(run({"true"}, dir).seconds);
        ratios.push_back(ours.back() / floor.back());
    }
    std::printf("\n| start-up, 70-byte bitmap | bmplist | start-up floor | true | bmplist / floor |\n"
                "|---|---|---|---|---|\n");
    std::printf("| median of 201 | %.5f s | %.5f s | %.5f s | %.2f |\n", median(ours), median(floor),
                median(nothing), median(ratios));
    fs::remove_all(dir);
    return 0;
}
