#include "booktool/lib/import/part_builders.h"

#include <algorithm>
#include <system_error>
#include <utility>

PartBuilders::PartBuilders(std::size_t parts, AddLines add_lines, GameRecycler *recycler)
    : add_lines_(std::move(add_lines)), queues_(parts),
      batch_games_(std::clamp<std::size_t>(128 * parts, 256, 1024)), recycler_(recycler)
{
    // Threads that do not start leave their parts to the caller's
    // thread, which then builds them itself.
    for (std::size_t me = 0; me < parts; ++me) {
        try {
            queues_[me].thread = std::thread([this, me] { build(me); });
            queues_[me].running = true;
        } catch (const std::system_error &) {
        }
    }
}

PartBuilders::~PartBuilders()
{
    try {
        finish();
    } catch (...) {
        // What a thread threw is told by select(); here it is only let go.
    }
}

std::shared_ptr<GameBatch> PartBuilders::empty_batch()
{
    std::vector<std::shared_ptr<GameBatch>> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done.swap(done_);
    }
    for (std::shared_ptr<GameBatch> &batch : done) {
        // The games go back to the readers, whose memory they are;
        // without a recycler they are let go here, on the thread that
        // reads them in, as the parts' threads would contend for the
        // allocator's locks.
        if (recycler_ != nullptr)
            recycler_->give(&batch->games);
        batch->clear();
        free_.push_back(std::move(batch));
    }
    if (free_.empty())
        return std::make_shared<GameBatch>();
    std::shared_ptr<GameBatch> batch = std::move(free_.back());
    free_.pop_back();
    return batch;
}

void PartBuilders::hand_over(const std::shared_ptr<GameBatch> &batch)
{
    std::uint64_t to_parts = 0;
    for (const GameBatch::Entry &entry : batch->entries)
        to_parts |= entry.parts;
    if (to_parts == 0)
        return;
    int parts = 0;
    for (std::uint64_t bits = to_parts; bits != 0; bits &= bits - 1)
        ++parts;
    batch->unfinished = parts;
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t part = 0; part < queues_.size(); ++part) {
        if ((to_parts >> part & 1) == 0)
            continue;
        Queue &queue = queues_[part];
        queue.room.wait(lock, [&queue] { return queue.works.size() < most_waiting; });
        queue.works.push_back(batch);
        // A thread busy with a batch takes the next without a wake.
        if (queue.waiting)
            queue.ready.notify_one();
    }
}

void PartBuilders::finish(const std::function<void(std::size_t)> &last)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        last_ = &last;
    }
    for (Queue &queue : queues_)
        queue.ready.notify_all();
    for (std::size_t part = 0; part < queues_.size(); ++part)
        if (!queues_[part].running && last && !failed())
            run_guarded(last, part);
    for (Queue &queue : queues_)
        if (queue.thread.joinable())
            queue.thread.join();
    last_ = nullptr;
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void PartBuilders::build(std::size_t me)
{
    Queue &queue = queues_[me];
    for (;;) {
        std::shared_ptr<GameBatch> batch;
        bool failed = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queue.waiting = true;
            queue.ready.wait(lock, [&] { return closing_ || !queue.works.empty(); });
            queue.waiting = false;
            if (queue.works.empty()) {
                if (*last_ && !failure_) {
                    lock.unlock();
                    run_guarded(*last_, me);
                }
                return;
            }
            batch = std::move(queue.works.front());
            queue.works.pop_front();
            queue.room.notify_one();
            failed = failure_ != nullptr; // a part failed: the rest is only let go
        }
        if (!failed)
            add_batch(me, *batch);
        if (--batch->unfinished == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.push_back(std::move(batch));
        }
    }
}

bool PartBuilders::failed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_ != nullptr;
}

void PartBuilders::run_guarded(const std::function<void(std::size_t)> &work, std::size_t part)
{
    try {
        work(part);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_)
            failure_ = std::current_exception();
    }
}

void PartBuilders::add_batch(std::size_t me, const GameBatch &batch)
{
    try {
        for (std::size_t i = 0; i < batch.entries.size(); ++i)
            if ((batch.entries[i].parts >> me & 1) != 0)
                add_lines_(me, batch, i);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_)
            failure_ = std::current_exception();
    }
}
