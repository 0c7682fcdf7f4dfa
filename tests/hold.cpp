// Holds a file open for reading, admitting other readers but no writers where
// the platform has such sharing modes, while it runs a program; returns the
// program's exit status.
// usage: bmplist_hold FILE PROGRAM
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <process.h>
#include <share.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bmplist_hold FILE PROGRAM\n");
        return 2;
    }
#ifdef _WIN32
    std::FILE* held = _fsopen(argv[1], "rb", _SH_DENYWR);
#else
    std::FILE* held = std::fopen(argv[1], "rb");
#endif
    if (held == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
#ifdef _WIN32
    // Windows joins the arguments into one command line: a path with a space
    // must stand in quotes there, or it arrives as several arguments.
    std::string quoted = std::string("\"") + argv[2] + "\"";
    const int status = static_cast<int>(_spawnl(_P_WAIT, argv[2], quoted.c_str(), nullptr));
#else
    int status = -1;
    const pid_t pid = fork();
    if (pid == 0) {
        execl(argv[2], argv[2], static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw))
        status = WEXITSTATUS(raw);
#endif
    std::fclose(held);
    return status;
}
