// Times bmplist against its I/O floor, cp, hexdump and, where given, an earlier
// build on random bitmaps, its start-up and system calls against a plain
// static program doing the same, the cost of a name at 1,000 and 100,000
// names and at 1,000 and 4,000 links into a folder the run cannot search, and
// pictures: a PNG against ImageMagick's one-liner and against a bitmap of the
// same rows, each figure beside its target; prints Markdown tables of medians.
// usage: bmplist_bench BMPLIST [ROUNDS] [--baseline EARLIER] [--packaged PACKAGED] [--names]
//   ROUNDS    5 when not given
//   --names   only the cost of a name (names and links)
//   EARLIER   another bmplist to time beside it, round by round (the build before a change)
//   PACKAGED  the build the .deb holds, for the start-up table
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "bmp.h"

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

// Every measurement goes through run(), which starts one child in a scratch directory and ends the
// whole benchmark if that child fails; main reduces the samples to medians, ratios and peaks. The
// tables share that directory and empty it in between, so each one has to create its own input
// first. In the table by size, old outputs are deleted and the disk synced before each timed run,
// so no run pays for what the one before it left unwritten. There and in the start-up table,
// ratios to the floor are formed within a round before the median is taken, which cancels drift
// between rounds.
struct sample {
    double seconds;
    // Taken from ru_maxrss, which Linux reports in KiB.
    long peak_kib;
};

// Runs argv in dir with standard output to out (or /dev/null), standard error to
// /dev/null, and returns its wall time and peak RSS; *status, where given, gets
// its exit status (128 + the signal where one ended it), and any status is taken;
// without it, a status other than 0 ends the benchmark.
sample run(const std::vector<std::string>& argv, const fs::path& dir, const char* out = nullptr,
           int* status_out = nullptr)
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
        const int null = open("/dev/null", O_WRONLY);
        if (fd < 0 || dup2(fd, 1) < 0 || null < 0 || dup2(null, 2) < 0)
            _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (status_out != nullptr)
        *status_out = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bmplist_bench: %s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return {took.count(), usage.ru_maxrss};
}

// Takes v by value because it sorts it, which leaves the caller's values in round order. v must
// hold at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // Five values give v[2]; the four values 1, 2, 4, 8 give (2 + 4) / 2 = 3.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The memory columns show the worst round, not the median one; no samples give 0.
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

// Writes size bytes from a xorshift generator in blocks of 1 MiB. The size alone seeds it, so a
// given size yields the same file on every run and results can be compared between runs.
void write_random(const fs::path& file, std::uint64_t size)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::vector<std::uint64_t> block(1 << 17);
    // A xorshift state of 0 would stay 0 for ever; the constant keeps the seed nonzero for the
    // sizes used here.
    std::uint64_t x = 0x9E3779B97F4A7C15u ^ size;
    for (std::uint64_t done = 0; done < size;) {
        for (std::uint64_t& w : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            w = x;
        }
        if (done == 0 && size >= 62) {
            // A header that fits, so that the pixels are counted as in a picture.
            const auto h = test_bmp::header(static_cast<std::uint32_t>((size - 62) / 4));
            // Overlaid after the random fill, on the first block only. For 1 KiB the header
            // announces (1024 - 62) / 4 = 240 rows, and 2 bytes are left over behind them.
            std::memcpy(block.data(), h.data(), h.size());
        }
        // Clips the last block: a 126-byte icon takes 126 bytes of the 1 MiB generated.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, block.size() * 8));
        std::fwrite(block.data(), 1, n, f);
        done += n;
    }
    std::fclose(f);
}

// The shifts drop any remainder, so only whole units are shown exactly: 16 << 20 gives "16 MiB", 1
// << 10 gives "1 KiB".
std::string label(std::uint64_t size)
{
    return size >= (1u << 20) ? std::to_string(size >> 20) + " MiB" : std::to_string(size >> 10) + " KiB";
}

// The floor programs are looked for in the directory of the bmplist under test, so they have to be
// built next to it.
fs::path beside(const std::string& program, const char* name)
{
    return fs::path(program).parent_path() / name;
}

} // namespace

// The system calls a run of argv in dir makes with new outputs (STEM.out and
// STEM.txt), as strace -f -c counts them (its total), or -1 where strace cannot
// trace here.
long system_calls(const std::vector<std::string>& argv, const fs::path& dir, const std::string& stem = "display")
{
    const fs::path log = dir / "strace.log";
    std::vector<std::string> traced = {"strace", "-f", "-c", "-o", log.string()};
    traced.insert(traced.end(), argv.begin(), argv.end());
    if (std::system("strace -o /dev/null true 2>/dev/null") != 0)
        return -1;
    fs::remove(dir / (stem + ".out"));
    fs::remove(dir / (stem + ".txt"));
    run(traced, dir);
    std::FILE* f = std::fopen(log.c_str(), "r");
    long calls = -1;
    char line[4096];
    // The last line: "100.00 SECONDS USECS/CALL CALLS ERRORS total", ERRORS left out where none.
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
        if (std::strstr(line, " total") != nullptr) {
            double share = 0, secs = 0;
            long per_call = 0;
            calls = std::sscanf(line, "%lf %lf %ld %ld", &share, &secs, &per_call, &calls) == 4 ? calls : -1;
        }
    if (f != nullptr)
        std::fclose(f);
    fs::remove(log);
    return calls;
}

// The median time a name costs: n bitmaps of one row each (n0.bmp ...) in one
// run, with new outputs every round.
double per_name(const std::string& bmplist, const fs::path& dir, int n, int rounds)
{
    // Deletes everything in dir, so files of an earlier table or a larger n do not weigh on the
    // directory lookups being timed.
    fs::remove_all(dir);
    fs::create_directory(dir);
    const auto h = test_bmp::header(1);
    std::vector<std::string> argv = {bmplist};
    char name[32];
    for (int i = 0; i < n; ++i) {
        // Short names matter at n = 100000: they take about 1.09 MB and their pointers 0.8 MB,
        // just under the 2 MiB of arguments Linux allows with its usual 8 MiB stack. Much longer
        // ones would make execvp fail.
        std::snprintf(name, sizeof name, "n%d.bmp", i);
        argv.emplace_back(name);
        std::FILE* f = std::fopen((dir / argv.back()).c_str(), "wb");
        std::fwrite(h.data(), 1, h.size(), f);
        std::fwrite("\0\0\0\1", 1, 4, f);
        std::fclose(f);
    }
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        // Clears the previous round's outputs outside the timed part; in the first round there are
        // none, and fs::remove accepts a missing file.
        for (int i = 0; i < n; ++i)
            for (const char* ending : {"out", "txt"}) {
                std::snprintf(name, sizeof name, "n%d.%s", i, ending);
                fs::remove(dir / name);
            }
        sync();
        times.push_back(run(argv, dir).seconds);
    }
    // The start-up of the single run is spread over the names too: 0.05 s for 1000 names comes out
    // as 50 us each.
    return median(times) / n;
}

namespace {

std::string slurp(const fs::path& file)
{
    std::string bytes;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    char block[4096];
    for (std::size_t n; f != nullptr && (n = std::fread(block, 1, sizeof block, f)) > 0;)
        bytes.append(block, n);
    if (f != nullptr)
        std::fclose(f);
    return bytes;
}

// A grey PGM of width x rows, black where dark(x, y), white elsewhere.
template <class Dark>
void write_pgm(const fs::path& file, int width, int rows, Dark dark)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fprintf(f, "P5\n%d %d\n255\n", width, rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            std::fputc(dark(x, y) ? 0 : 255, f);
    std::fclose(f);
}

// A one-bit bitmap whose rows fold to bytes, top row first: bits 7 and 6 of
// each in pixels 6 and 7, bits 5 to 0 in pixels 26 to 31, the layout that
// shows as drawn.
void write_laid_out(const fs::path& file, const std::string& bytes)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    const auto h = test_bmp::header(static_cast<std::uint32_t>(bytes.size()));
    std::fwrite(h.data(), 1, h.size(), f);
    for (std::size_t i = bytes.size(); i-- > 0;) {  // bottom-up
        const unsigned b = static_cast<unsigned char>(bytes[i]);
        const unsigned char row[4] = {static_cast<unsigned char>(b >> 6 & 3u), 0, 0,
                                      static_cast<unsigned char>(b & 0x3Fu)};
        std::fwrite(row, 1, 4, f);
    }
    std::fclose(f);
}

const char* missed(bool met)
{
    return met ? "" : " (over its target)";
}

// The user the links' runs are made as: nobody, who may not search a folder of
// root's of mode 0700 (root may search any).
constexpr const char* as_nobody[] = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// The median time a name costs: n links L0.bmp ... in a folder of mode 0777,
// each to icon0.bmp ... in root's folder private of mode 0700, listed in one
// run as nobody, to whom no link's end can be told: each name fails to open
// (exit 1). Sets why (and returns -1) where the figure cannot be taken here.
double per_link(const std::string& bmplist, const fs::path& dir, int n, int rounds, std::string& why)
{
    if (std::system("command -v setpriv >/dev/null") != 0) {
        why = "setpriv is missing";
        return -1;
    }
    if (geteuid() != 0) {
        why = "the benchmark is not run as root, so setpriv cannot change to user 65534";
        return -1;
    }
    fs::remove_all(dir);
    fs::create_directory(dir);
    const fs::path links = dir / "links", private_folder = dir / "private", program = dir / "bmplist";
    fs::create_directory(links);
    fs::create_directory(private_folder);
    // The folder's own path from /tmp is searchable by anyone, bmplist a copy there
    // (the build's folder may not be), links a folder nobody may write in.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(links, fs::perms::all);
    fs::permissions(private_folder, fs::perms::owner_all);
    fs::copy_file(bmplist, program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    std::FILE* probe = std::fopen((private_folder / "probe").c_str(), "wb");
    if (probe != nullptr)
        std::fclose(probe);
    std::vector<std::string> argv(std::begin(as_nobody), std::end(as_nobody));
    int status = 0;
    argv.emplace_back("true");
    run(argv, dir, nullptr, &status);
    if (status != 0) {
        why = "setpriv cannot change to user 65534 here (exit " + std::to_string(status) + ")";
        return -1;
    }
    argv.back() = "test";
    argv.insert(argv.end(), {"-e", (private_folder / "probe").string()});
    run(argv, dir, nullptr, &status);
    if (status == 0) {
        why = "user 65534 can still search a folder of root's of mode 0700 (privileges not dropped)";
        return -1;
    }
    argv.resize(std::size(as_nobody));
    argv.push_back(program.string());
    char name[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "icon%d.bmp", i);
        const fs::path end = private_folder / name;
        std::snprintf(name, sizeof name, "L%d.bmp", i);
        fs::create_symlink(end, links / name);
        argv.emplace_back(name);
    }
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < n; ++i)
            for (const char* ending : {"out", "txt"}) {
                std::snprintf(name, sizeof name, "L%d.%s", i, ending);
                fs::remove(links / name);
            }
        sync();
        times.push_back(run(argv, links, nullptr, &status).seconds);
        if (status != 1) {
            why = "bmplist as user 65534 on the links exited " + std::to_string(status) + ", not 1";
            return -1;
        }
    }
    return median(times) / n;
}

// The cost of a name in one run: at 1,000 and 100,000 bitmaps of one row each,
// and at 1,000 and 4,000 links whose ends cannot be told; each beside its target.
void name_costs(const std::string& bmplist, const fs::path& dir, int rounds)
{
    const double at_1000 = per_name(bmplist, dir, 1000, rounds), at_100000 = per_name(bmplist, dir, 100000, rounds);
    std::string why;
    double links_1000 = per_link(bmplist, dir, 1000, rounds, why), links_4000 = -1;
    if (links_1000 >= 0)
        links_4000 = per_link(bmplist, dir, 4000, rounds, why);
    std::printf("\n| names, one run, new outputs, median of %d | per name | / per name at 1000 | target |\n"
                "|---|---|---|---|\n", rounds);
    const double plain = at_100000 / at_1000;
    std::printf("| 1000 bitmaps of one row each | %.1f us | 1.00 | |\n", at_1000 * 1e6);
    std::printf("| 100000 bitmaps of one row each | %.1f us | %.2f%s | <= 1.5 |\n", at_100000 * 1e6, plain,
                missed(plain <= 1.5));
    if (links_4000 < 0) {
        std::printf("\n(no links' figure: %s)\n", why.c_str());
        return;
    }
    const double linked = links_4000 / links_1000;
    std::printf("| 1000 links into a folder the run cannot search, as nobody (each exit 1) | %.1f us | 1.00 | |\n",
                links_1000 * 1e6);
    std::printf("| 4000 links into a folder the run cannot search, as nobody (each exit 1) | %.1f us | %.2f%s "
                "| <= 1.5 |\n", links_4000 * 1e6, linked, missed(linked <= 1.5));
    std::printf("\n(links: L0.bmp ... -> private/icon0.bmp ..., private root's and of mode 0700; run under "
                "`setpriv --reuid=65534 --regid=65534 --clear-groups`, its start counted)\n");
}

// What start-up and the binary gave, for the pictures' summary.
struct startup_figures {
    double to_floor;
    long bmp_calls;
};

// Pictures: bmplist on a PNG against ImageMagick's one-liner that gives the
// same picture as one-bit bytes in C, and against a one-bit bitmap of the
// same rows; the system calls on a PNG; each figure beside its target.
void pictures(const std::string& bmplist, const fs::path& dir, const startup_figures& startup)
{
    constexpr int runs = 51;
    if (std::system("command -v convert-im6.q16 >/dev/null && command -v xxd >/dev/null") != 0) {
        std::printf("\n(no pictures: they need convert-im6.q16 and xxd)\n");
        return;
    }
    fs::remove_all(dir);
    fs::create_directory(dir);
    // The 8 x 8 smiley; 8 x 64, random rows; and 64 x 64, the smiley 8 times as large.
    static constexpr unsigned char smiley[8] = {0x3c, 0x42, 0xa5, 0x81, 0xa5, 0x99, 0x42, 0x3c};
    write_pgm(dir / "icon8.pgm", 8, 8, [](int x, int y) { return smiley[y] >> (7 - x) & 1; });
    std::vector<unsigned char> random_rows(64);
    std::uint32_t seed = 0x2545F491u;
    for (unsigned char& b : random_rows) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        b = static_cast<unsigned char>(seed >> 24);
    }
    write_pgm(dir / "icon.pgm", 8, 64, [&](int x, int y) { return random_rows[y] >> (7 - x) & 1; });
    write_pgm(dir / "big.pgm", 64, 64, [](int x, int y) { return smiley[y / 8] >> (7 - x / 8) & 1; });
    for (const char* stem : {"icon8", "icon", "big"})
        run({"convert-im6.q16", std::string(stem) + ".pgm", std::string(stem) + ".png"}, dir);

    struct picture {
        const char* label;
        std::vector<std::string> argv;  // bmplist's, the PNG last
        std::string png, bmp;
        std::vector<double> ours, peer, ours_by_bmp, bitmap, faster, to_bmp;
    };
    std::vector<picture> cases = {
        {"png 8x64 (random rows)", {bmplist, "icon.png"}, "icon.png", "icon-rows.bmp", {}, {}, {}, {}, {}, {}},
        {"png 64x64 (smiley), --fit 64", {bmplist, "--fit", "64", "big.png"}, "big.png", "big-rows.bmp",
         {}, {}, {}, {}, {}, {}},
    };
    for (picture& p : cases) {
        // The bitmap of the same rows: laid out from the PNG's NAME.out, and listed the same.
        run(p.argv, dir);
        const std::string stem = p.png.substr(0, p.png.size() - 4), bmp_stem = p.bmp.substr(0, p.bmp.size() - 4);
        write_laid_out(dir / p.bmp, slurp(dir / (stem + ".out")));
        run({bmplist, p.bmp}, dir);
        if (slurp(dir / (stem + ".txt")) != slurp(dir / (bmp_stem + ".txt"))) {
            std::fprintf(stderr, "bmplist_bench: %s and %s give different listings\n", p.png.c_str(), p.bmp.c_str());
            std::exit(1);
        }
    }
    // The one-liner apart from the bitmap: a run just after ImageMagick's is slower.
    const fs::path peer_out = dir / "peer.txt";
    for (picture& p : cases) {
        for (int r = 0; r < runs; ++r) {
            p.ours.push_back(run(p.argv, dir).seconds);
            p.peer.push_back(run({"sh", "-c", "convert-im6.q16 " + p.png +
                                              " -threshold 50% -negate -depth 1 GRAY:- | xxd -i"},
                                 dir, peer_out.c_str()).seconds);
            p.faster.push_back(p.peer.back() / p.ours.back());
        }
        for (int r = 0; r < runs; ++r) {
            p.ours_by_bmp.push_back(run(p.argv, dir).seconds);
            p.bitmap.push_back(run({bmplist, p.bmp}, dir).seconds);
            p.to_bmp.push_back(p.ours_by_bmp.back() / p.bitmap.back());
        }
    }
    // The one-liner's bytes of the 8-column picture are bmplist's NAME.out: the same work.
    run({"convert-im6.q16", "icon.png", "-threshold", "50%", "-negate", "-depth", "1", "GRAY:peer.gray"}, dir);
    const bool same_bytes = slurp(dir / "peer.gray") == slurp(dir / "icon.out");
    const long png_calls = system_calls({bmplist, "icon8.png"}, dir, "icon8");
    const std::uintmax_t size = fs::file_size(bmplist);

    std::printf("\n| pictures, medians of %d runs | bmplist | the other | ratio | target |\n"
                "|---|---|---|---|---|\n", runs);
    for (picture& p : cases) {
        const double faster = median(p.faster), to_bmp = median(p.to_bmp);
        std::printf("| %s -> listing; `convert-im6.q16 %s -threshold 50%% -negate -depth 1 GRAY:- \\| xxd -i` "
                    "| %.2f ms | %.2f ms | %.1f x faster%s | >= 5 |\n",
                    p.label, p.png.c_str(), median(p.ours) * 1e3, median(p.peer) * 1e3, faster, missed(faster >= 5));
        std::printf("| %s -> listing; `bmplist %s` (%zu rows, one bit) | %.2f ms | %.2f ms | %.2f x the bitmap's "
                    "time%s | <= 3 |\n",
                    p.label, p.bmp.c_str(), slurp(dir / (p.png.substr(0, p.png.size() - 4) + ".out")).size(),
                    median(p.ours_by_bmp) * 1e3, median(p.bitmap) * 1e3, to_bmp, missed(to_bmp <= 3));
    }
    std::printf("| start-up, 16-row bitmap (the table above) / start-up floor | | | %.2f%s | <= 1.05 |\n",
                startup.to_floor, missed(startup.to_floor <= 1.05));
    std::printf("| system calls, 16-row bitmap | %ld | | | <= 36%s |\n", startup.bmp_calls,
                missed(startup.bmp_calls >= 0 && startup.bmp_calls <= 36));
    std::printf("| system calls, 8x8 png (the smiley) | %ld | | | |\n", png_calls);
    std::printf("| static binary %s | %ju bytes, %.2f MB | | | <= 1.3 MB%s |\n",
                fs::path(bmplist).filename().c_str(), size, static_cast<double>(size) / 1e6,
                missed(static_cast<double>(size) <= 1.3e6));
    std::printf("\n(ratios: medians of the ratios within each round, the two runs of a row alternating; the one-liner "
                "runs under sh -c and gives %s)\n",
                same_bytes ? "the 8-column picture's bytes as bmplist's NAME.out holds them"
                           : "other bytes than bmplist's NAME.out for the 8-column picture");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bmplist_bench BMPLIST [ROUNDS] [--baseline EARLIER] [--packaged PACKAGED] [--names]\n");
        return 2;
    }
    const std::string bmplist = fs::absolute(argv[1]).string();
    const std::string io_floor = beside(bmplist, "bmplist_io_floor").string();
    const std::string startup_floor = beside(bmplist, "bmplist_startup_floor").string();
    int rounds = 5;
    std::string baseline, packaged;
    bool names_only = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--baseline" && i + 1 < argc)
            baseline = fs::absolute(argv[++i]).string();
        else if (a == "--packaged" && i + 1 < argc)
            packaged = fs::absolute(argv[++i]).string();
        else if (a == "--names")
            names_only = true;
        else
            rounds = std::atoi(argv[i]);
    }
    const std::string temp = (fs::temp_directory_path() / "bmplist-bench-XXXXXX").string();
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("bmplist_bench: mkdtemp");
        return 1;
    }
    const fs::path dir = name.data();
    const bool paired = !baseline.empty();
    if (names_only) {
        name_costs(bmplist, dir, rounds);
        fs::remove_all(dir);
        return 0;
    }

    std::printf("| bitmap | bmplist |%s I/O floor | cp | bmplist / I/O floor | bmplist / cp |%s hexdump on display.out "
                "| hexdump / bmplist | peak RSS bmplist | peak RSS cp |\n",
                paired ? " earlier build |" : "", paired ? " bmplist / earlier |" : "");
    std::printf("|---|---|%s---|---|---|---|%s---|---|---|---|\n", paired ? "---|" : "", paired ? "---|" : "");
    for (std::uint64_t size : {std::uint64_t{1} << 10, std::uint64_t{1} << 20, std::uint64_t{16} << 20,
                               std::uint64_t{64} << 20, std::uint64_t{512} << 20}) {
        write_random(dir / "display.bmp", size);
        run({"cat", "display.bmp"}, dir);  // warms the page cache
        run({bmplist}, dir);
        fs::rename(dir / "display.out", dir / "listed.out");
        const std::string listing_size = std::to_string(fs::file_size(dir / "display.txt"));
        std::vector<sample> ours, earlier, floor, cp, hexdump;
        std::vector<double> to_floor, to_cp, to_earlier;
        for (int r = 0; r < rounds; ++r) {
            for (const char* f : {"display.out", "display.txt", "copy.bmp", "hexdump.txt"})
                fs::remove(dir / f);
            sync();
            ours.push_back(run({bmplist}, dir));
            if (paired) {
                fs::remove(dir / "display.out");
                fs::remove(dir / "display.txt");
                sync();
                earlier.push_back(run({baseline}, dir));
                to_earlier.push_back(ours.back().seconds / earlier.back().seconds);
            }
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
        char earlier_time[32] = "", earlier_ratio[32] = "";
        if (paired) {
            std::snprintf(earlier_time, sizeof earlier_time, " %.4f s |", median(seconds(earlier)));
            std::snprintf(earlier_ratio, sizeof earlier_ratio, " %.3f |", median(to_earlier));
        }
        std::printf("| %s | %.4f s |%s %.4f s | %.4f s | %.2f | %.2f |%s %.4f s | %.1f | %ld KiB | %ld KiB |\n",
                    label(size).c_str(), t, earlier_time, median(seconds(floor)), median(seconds(cp)),
                    median(to_floor), median(to_cp), earlier_ratio, median(seconds(hexdump)),
                    median(seconds(hexdump)) / t, most(ours), most(cp));
        std::fflush(stdout);
    }
    std::printf("\n(the ratios: medians of the ratios within each round)\n");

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

    // Start-up: a 16-row bitmap that draws no warning (pixel 31 alone in each
    // row), against the plain static program doing the same.
    fs::remove_all(dir);
    fs::create_directory(dir);
    std::FILE* f = std::fopen((dir / "display.bmp").c_str(), "wb");
    const auto h = test_bmp::header(16);
    std::fwrite(h.data(), 1, h.size(), f);
    for (int i = 0; i < 16; ++i)
        std::fwrite("\0\0\0\1", 1, 4, f);
    std::fclose(f);
    struct contender {
        const char* label;
        std::string program;
        std::vector<double> times, ratios;
    };
    std::vector<contender> programs = {{"bmplist", bmplist, {}, {}}};
    if (!packaged.empty())
        programs.push_back({"packaged bmplist", packaged, {}, {}});
    if (paired)
        programs.push_back({"earlier build", baseline, {}, {}});
    std::vector<double> floor, nothing;
    for (int r = 0; r < 201; ++r) {
        for (contender& c : programs)
            c.times.push_back(run({c.program}, dir).seconds);
        floor.push_back(run({startup_floor}, dir).seconds);
        nothing.push_back(run({"true"}, dir).seconds);
        for (contender& c : programs)
            c.ratios.push_back(c.times.back() / floor.back());
    }
    const long floor_calls = system_calls({startup_floor}, dir);
    std::printf("\n| start-up, 16-row bitmap, median of 201 | time | / start-up floor | system calls | binary |\n"
                "|---|---|---|---|---|\n");
    startup_figures startup{};
    for (contender& c : programs) {
        const long calls = system_calls({c.program}, dir);
        if (c.program == bmplist)
            startup = {median(c.ratios), calls};
        std::printf("| %s | %.5f s | %.2f | %ld | %ju bytes |\n", c.label, median(c.times), median(c.ratios), calls,
                    static_cast<std::uintmax_t>(fs::file_size(c.program)));
    }
    std::printf("| start-up floor | %.5f s | 1.00 | %ld | %ju bytes |\n", median(floor), floor_calls,
                static_cast<std::uintmax_t>(fs::file_size(startup_floor)));
    std::printf("| true | %.5f s | | |\n", median(nothing));

    // Many icons: 1000 bitmaps of 16 rows in one run, in 1000 runs, and by the floor in one run.
    fs::remove_all(dir);
    fs::create_directory(dir);
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "icon%04d.bmp", i);
        names.emplace_back(name);
        write_random(dir / name, 62 + 16 * 4);
    }
    std::vector<double> one_run, many_runs, floor_run;
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::string> argv_one = {bmplist};
        argv_one.insert(argv_one.end(), names.begin(), names.end());
        one_run.push_back(run(argv_one, dir).seconds);
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& name : names)
            run({bmplist, name}, dir);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        many_runs.push_back(took.count());
        std::vector<std::string> argv_floor = {startup_floor};
        argv_floor.insert(argv_floor.end(), names.begin(), names.end());
        floor_run.push_back(run(argv_floor, dir).seconds);
    }
    std::printf("\n| 1000 bitmaps of 16 rows, median of %d | time | / floor |\n|---|---|---|\n", rounds);
    std::printf("| bmplist, one run | %.4f s | %.2f |\n", median(one_run), median(one_run) / median(floor_run));
    std::printf("| bmplist, 1000 runs | %.4f s | %.2f |\n", median(many_runs), median(many_runs) / median(floor_run));
    std::printf("| floor, one run | %.4f s | 1.00 |\n", median(floor_run));

    name_costs(bmplist, dir, rounds);
    pictures(bmplist, dir, startup);
    fs::remove_all(dir);
    return 0;
}
