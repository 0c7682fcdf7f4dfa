// The second thread that a stage's large writes go through.
#include "writer.h"

#include "stream.h"

#include <exception>

namespace bmplist {
namespace {

// Writes one job, in the writer's thread or, where there is none, in the
// caller's: it touches out's file, never its state, which only the caller changes.
void write_job(block_writer& w, const block_writer::job& j)
{
    if (w.failure != nullptr || w.out.file == nullptr || w.out.failed)
        return;
    if (j.at >= 0) {
        if (const int error = seek_quietly(w.out, j.at); error != 0) {
            w.failure = "cannot seek";
            w.failure_error = error;
            return;
        }
    }
    if (const int error = write_quietly(w.out, j.data, j.size); error != 0) {
        w.failure = "write error";
        w.failure_error = error;
    }
}

void run_writer(block_writer& w)
{
    for (int next = 0;; next ^= 1) {
        block_writer::job j;
        {
            std::unique_lock<std::mutex> held(w.lock);
            w.changed.wait(held, [&] { return w.queued > 0 || w.ending; });
            if (w.queued == 0)
                return;
            j = w.jobs[next];
        }
        write_job(w, j);
        {
            std::lock_guard<std::mutex> held(w.lock);
            --w.queued;
        }
        w.changed.notify_all();
    }
}

} // namespace

block_writer::block_writer(run_stream& s, bool threaded) : out(s)
{
    if (!threaded)
        return;
    try {
        thread = std::thread(run_writer, std::ref(*this));
    } catch (const std::exception&) {
        // No thread (or no memory for one): the writes happen in the caller.
    }
}

block_writer::~block_writer()
{
    finish_writes(*this);
}

void write_block(block_writer& w, const void* data, std::size_t size, std::int64_t at)
{
    if (!w.thread.joinable())
        return write_job(w, {data, size, at});
    std::unique_lock<std::mutex> held(w.lock);
    // Job n goes to slot n % 2, where the writer looks for it; that slot's
    // job n - 2 is written, since the call that handed over job n - 1 waited for it.
    w.jobs[w.handed % 2] = {data, size, at};
    ++w.handed;
    ++w.queued;
    held.unlock();
    w.changed.notify_all();
    held.lock();
    w.changed.wait(held, [&] { return w.queued <= 1; });
}

void finish_writes(block_writer& w)
{
    if (w.thread.joinable()) {
        {
            std::lock_guard<std::mutex> held(w.lock);
            w.ending = true;
        }
        w.changed.notify_all();
        w.thread.join();
    }
    if (w.failure != nullptr) {
        fail(w.out, w.failure, w.failure_error);
        w.failure = nullptr;
    }
}

} // namespace bmplist
