// The second thread that both stages write through.
#include "bmplist.h"

#include <system_error>

namespace bmplist {
namespace {

void write_job(run_stream& out, const block_writer::job& j)
{
    if (j.at < 0 || seek_to(out, j.at))
        write_bytes(out, j.data, j.size);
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
        write_job(w.out, j);
        {
            std::lock_guard<std::mutex> held(w.lock);
            --w.queued;
        }
        w.changed.notify_all();
    }
}

} // namespace

block_writer::block_writer(run_stream& s) : out(s)
{
    try {
        thread = std::thread(run_writer, std::ref(*this));
    } catch (const std::system_error&) {
    }
}

block_writer::~block_writer()
{
    finish_writes(*this);
}

void write_block(block_writer& w, const void* data, std::size_t size, std::int64_t at)
{
    if (!w.thread.joinable())
        return write_job(w.out, {data, size, at});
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
    if (!w.thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> held(w.lock);
        w.ending = true;
    }
    w.changed.notify_all();
    w.thread.join();
}

} // namespace bmplist
