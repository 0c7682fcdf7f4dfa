// bmplist's files: opened so that no open waits and no input is emptied, read
// and written in blocks, every failure reported once on standard error as
// "bmplist: <file>: <what>: <reason>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace bmplist {

// Which file a name or descriptor leads to, as the file system tells files
// apart (device and inode, or volume and file index).
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool known = false;
};

// One file of a conversion. Once failed, it reads and writes no further byte.
struct open_file {
    std::string name;        // as the user gave it, for messages
    int fd = -1;             // -1 when not open
    std::int64_t size = 0;   // at the open; 0 for anything but a regular file
    bool regular = false;    // a regular file, which takes writes at any position
    file_identity identity;  // also for a file that could not be opened, where its name leads to one
    bool failed = false;
    bool quiet_broken_pipe = false;  // a reader that leaves ends the writes without a message
    bool reader_left = false;        // and so it did
    bool hold_messages = false;      // a failure's message is kept in held, not printed
    std::string held;
};

// Whether two threads may read and write one file at positions at once: POSIX's
// pread and pwrite do; the Windows runtime's seek and then read or write do not.
#ifdef _WIN32
inline constexpr bool positioned_io_in_parallel = false;
#else
inline constexpr bool positioned_io_in_parallel = true;
#endif

// Prints "bmplist: <file>: <what>: <reason>" on standard error.
void report(const std::string& file, const std::string& what, const std::string& reason);

// Reports the first failure on f, with reason (or holds it, with hold_messages), and marks f failed.
void fail(open_file& f, const char* what, const std::string& reason);

// As above, with the reason of an errno value (EIO where there was none).
void fail(open_file& f, const char* what, int error);

// Makes descriptors 0, 1 and 2 valid, so that no file of the run becomes one of
// them, and makes a file size limit or a reader that left a write error.
void prepare_process();

// Opens name for reading, or fails f; an open never waits (a FIFO holds no bytes).
void open_input(open_file& f, const std::string& name);

// Opens name for writing and empties it, unless it is one of the inputs (also
// through a link whose target does not exist yet), which then stays untouched
// and fails f; an open never waits. New files get read and write for the owner.
void open_output(open_file& f, const std::string& name, std::initializer_list<const open_file*> inputs);

// Returns standard output as a file named "standard output", binary on every platform.
open_file standard_output();

// Returns the identity of the file on descriptor fd where it is a regular file
// (only such a file can be one of the run's, as cat judges it), else none.
file_identity regular_identity(int fd);

// Returns whether a and b are known to be one file.
bool same_file(const file_identity& a, const file_identity& b);

// Marks f failed where part, a copy of it that held its messages, failed, and
// prints part's message where f had not failed before.
void take_failure(open_file& f, const open_file& part);

// Reads up to n bytes at position at into p and returns how many came: fewer
// only where f ended before its size at the open, or failed, which fails f.
std::size_t read_at(open_file& f, std::int64_t at, void* p, std::size_t n);

// Writes the n bytes at p at position at; returns whether f is still whole.
bool write_at(open_file& f, std::int64_t at, const void* p, std::size_t n);

// Writes the n bytes at p where the last write ended (on a pipe or a terminal, say); returns whether f is still whole.
bool write_all(open_file& f, const void* p, std::size_t n);

// Makes f size bytes long, zeros standing for what was never written.
void set_size(open_file& f, std::int64_t size);

// Closes f; returns whether it held its file from open to close without a failure.
bool close_file(open_file& f);

} // namespace bmplist
