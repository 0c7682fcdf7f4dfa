// bmplist's operating system: the few calls on files, names and the process
// that the command makes, the same on POSIX and on Windows, with errno set as
// the C library sets it. Names are UTF-8.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace bmplist {

// Which file a name or descriptor leads to, as the system tells files apart:
// device and inode, or volume and file ID.
struct identity {
    std::uint64_t volume = 0, index[2] = {};
    bool known = false;
    bool operator==(const identity&) const = default;
};
// Hashes an identity, for the tables of the run's files.
inline constexpr auto identity_hash = [](const identity& id) {
    return static_cast<std::size_t>(id.index[0] * 0x9E3779B97F4A7C15u ^ id.index[1] ^ id.volume);
};

#ifdef _WIN32
// Puts the UTF-16 string w into s as UTF-8; returns false where w is no valid UTF-16.
bool utf8(const wchar_t* w, std::string& s);
// What the system tells of an open file: its type, modes and size.
using file_status = struct _stat64;
// Wine gives an inherited standard output volume 0, where the same file by its name has its volume.
inline constexpr bool stream_volume_unknown = true;
// The name of the device that takes every byte and keeps none.
inline constexpr char null_device[] = "NUL";
// What ends a folder's name in a path.
inline constexpr char path_separators[] = "/\\:";
// Whether end_of_links can read where a link leads.
inline constexpr bool links_readable = false;
#else
// What the system tells of an open file: its type, modes and size.
using file_status = struct stat;
// Whether a standard stream's identity may have volume 0 where its file's has another.
inline constexpr bool stream_volume_unknown = false;
// The name of the device that takes every byte and keeps none.
inline constexpr char null_device[] = "/dev/null";
// What ends a folder's name in a path.
inline constexpr char path_separators[] = "/";
// Whether end_of_links can read where a link leads.
inline constexpr bool links_readable = true;
#endif

// Fills st with what the system tells of the open file fd; returns 0, or -1.
int status_of(int fd, file_status& st);
// Opens the file name in binary with the open flags given, a FIFO without waiting for its other end; returns its
// descriptor, or -1.
int open_name(const std::string& name, int flags);
// Reads up to n bytes at position at of fd into p; returns how many, 0 at its end, or -1.
long read_at(int fd, void* p, std::size_t n, std::int64_t at);
// Writes up to n bytes at p to fd; returns how many, or -1, with errno EPIPE where a pipe's reader left.
long write_some(int fd, const void* p, std::size_t n);
// Empties the file fd; returns 0, or -1.
int empty(int fd);
// Closes fd; returns 0, or -1.
int close_fd(int fd);
// Lets the owner of the file fd, just created with the status st, read and replace it, where files have owners.
void keep_owner_access(int fd, const file_status& st);
// Makes writes to fd, an output of identity id that is no regular file, wait for its reader, which the run's own
// standard streams then are not.
void wait_in_writes(int fd, const identity& id);
// Returns the identity of the open file fd, whose status is st.
identity identity_of(int fd, const file_status& st);
// What changes when a file's bytes do: its size, and the times of its last write and change.
struct file_marks {
    std::int64_t size = 0, written = 0, changed = 0;
    bool operator==(const file_marks&) const = default;
};
// Returns the marks of the open file fd, whose status is st.
file_marks marks_of(int fd, const file_status& st);
// Returns the identity of the file that name leads to, unknown where it leads to none.
identity identity_by_name(const std::string& name, file_marks* marks = nullptr);
// Returns whether name is a symbolic link; where the caller knows the name is taken, also one that leads nowhere.
bool link_at(const std::string& name, bool taken);
// Returns the last part of the name that a chain of links from name ends at, or reaches where it cannot be
// followed further; "" where links cannot be read at all (Windows).
std::string end_of_links(std::string name);
// Returns the folder of the running program's file, where the system tells it (Linux), else "".
std::string program_folder();
// Removes the file name, where it can.
void remove_file(const std::string& name);
// Makes descriptors 0, 1 and 2 valid, so that no file of the run becomes one
// of them, and makes a file size limit or a reader that left a write error.
void prepare_process();

} // namespace bmplist
