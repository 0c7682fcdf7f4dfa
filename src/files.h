// The run's files: each opened, read, written and closed through one struct
// that remembers its failure, every failure reported as one line
// "bmplist: <file>: <what>: <reason>", and the outputs held against every
// file of the run so that none is written over another.
#pragma once

#include "os.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bmplist {

// A name as messages show it: as given between plain, or in double quotes with its control characters (C0, DEL, C1
// as a byte or in UTF-8) escaped, so that every message is one line and no name can steer a terminal.
std::string shown(const std::string& name, const std::string& plain = "");
// Returns the message line "bmplist: <file>: <what>: <reason>", without ": <reason>" where reason is "".
std::string message(const std::string& file, const std::string& what, const std::string& reason);
// Writes text to standard error at once.
void print(const std::string& text);

// One file of a conversion. Once failed, it reads and writes no further byte.
struct file {
    explicit file(std::string n, int d = -1) : name(std::move(n)), fd(d) {}
    std::string name;
    int fd = -1;
    std::int64_t size = 0;     // at the open
    identity id;               // of the file it opened
    file_marks marks;          // of an input, at its open
    bool failed = false;
    bool reader_left = false;  // standard output's reader left, which is no failure
    bool missing = false;      // an input not there at its open
    const unsigned char* bytes = nullptr;  // where set, the size bytes read in place of the file's
};

// Fails f, printing its message where it had not failed before.
void fail(file& f, const char* what, const std::string& reason);
// Closes f; returns whether it held its file from open to close without a failure.
bool close_file(file& f);

// The files an output must not be, by identity: the inputs, known before the
// first output opens, and the outputs opened so far; and the inputs that are
// links to no file yet, which a new output may turn out to be, by the last
// part of the name they lead to ("" where it cannot be told).
// The inputs also by the last part of their names, for an existing output that
// is a link: an input saved by rename since the start is a file the run never held.
struct run_files {
    std::unordered_map<identity, std::string, decltype(identity_hash)> held;
    std::unordered_multimap<std::string, std::string> dangling, inputs;
};

// Returns the last part of name, its ASCII letters in lower case: the key that
// a file system that folds case knows it by, and run_files' keys.
std::string name_key(const std::string& name);
// Returns the length of the ending of name that makes it an input, a picture's
// (.png, .gif, .jpg, .jpeg, .tga, .pbm, .pgm, .ppm, .pnm) or unless pictures_only
// .bmp, its letters in either case, or 0 where it has none.
std::size_t ending_size(const std::string& name, bool pictures_only);
// Returns name, an input's, with ending in place of its ending.
std::string beside(const std::string& name, const char* ending);

// Opens f for reading and holds it, as it may have become a link to one of its outputs since the start; returns
// false where it is no regular file or one of the run's outputs (a link Wine hides), which then gets no outputs.
bool open_input(file& f, run_files& run);
// Opens f for writing and empties it, unless it is one of the run's files,
// which then stays untouched: an existing file is opened without emptying,
// and a missing one created only where create and no link leads on from its name.
void open_output(file& f, run_files& run, bool create);
// Fails f where its marks are no longer those of its open: another program wrote it while it was read.
void check_unchanged(file& f);
// Reads n bytes of f from position at into p while f has not failed; returns how many it read.
std::size_t read_bytes(file& f, std::int64_t at, void* p, std::size_t n);
// Writes the n bytes at p to f while f has not failed.
void write_bytes(file& f, const void* p, std::size_t n);
// Returns a buffer of n bytes, or none, and f failed, where there is no memory for it.
std::unique_ptr<unsigned char[]> buffer_for(file& f, std::int64_t n);
// The run's file (NAME.h too where c_out) that standard stream fd is, or "" where it is none of them;
// a character device such as /dev/null keeps no bytes to mix.
std::string stream_file(int fd, const std::vector<std::string>& names, bool c_out);

} // namespace bmplist
