// bmplist: the writes of a stage, from a second thread where that pays.
#pragma once

#include "bmplist.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace bmplist {

// Writes blocks to a stream, from a second thread when asked for and one can be
// had, so that the copying of one block into the file overlaps the filling of
// the next; otherwise in the caller's thread. One block is written while at
// most one more waits. Failures are kept, not printed, and reported by
// finish_writes, so that messages come from the caller's thread in step order.
struct block_writer {
    struct job {
        const void* data;
        std::size_t size;
        std::int64_t at;  // the position to write at, or -1 for where the last write ended
    };
    block_writer(run_stream& s, bool threaded);
    ~block_writer();  // calls finish_writes
    block_writer(const block_writer&) = delete;
    block_writer& operator=(const block_writer&) = delete;

    run_stream& out;
    const char* failure = nullptr;  // what failed first, with its errno value
    int failure_error = 0;
    std::mutex lock;
    std::condition_variable changed;
    job jobs[2] = {};
    unsigned handed = 0;  // jobs handed over so far
    int queued = 0;       // of those, the ones not yet written
    bool ending = false;
    std::thread thread;
};

// Hands a block to w and returns once the block handed over before it has been
// written, so that the caller may fill that one's buffer again.
void write_block(block_writer& w, const void* data, std::size_t size, std::int64_t at = -1);

// Returns once every block handed to w has been written, ends its thread, and
// reports the first write failure on its stream.
void finish_writes(block_writer& w);

} // namespace bmplist
