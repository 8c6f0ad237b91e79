#pragma once

#include "tally/base/error.h"
#include "tally/base/thread_group.h"
#include "tally/fast/blocks/blocks.h"
#include "tally/fast/pass/block_tally.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace tally::detail {

// Takes a block's result on the calling thread, in file order (BlockMerger::merge, in the pipeline).
// It may move what it needs out of the result, which is recycled after.
using MergeBlock = std::function<void(BlockResult&)>;

// Tallies blocks on worker threads while the calling thread takes them from their source and
// merges the results in file order. While the block to merge next is still being tallied, the
// calling thread tallies a waiting block itself, so it is a worker too: a run on n threads starts
// n - 1, and on a busy machine a worker that gets no processor holds up no more than its block.
// A few blocks are in flight at a time, so memory stays bounded.
//
// Blocks is where the blocks come from (FileRanges or StreamBlocks), each kind with its own
// Blocks::Block: next() gives the next block on the calling thread, tally() tallies one on a
// worker, done() takes back a merged one. What a merge does with a result is the caller's
// (MergeBlock): the workers know only the order.
template <class Blocks> class OrderedWorkers {
public:
    OrderedWorkers(const BlockTally& tally, Blocks& blocks, unsigned workers)
        : m_tally(tally)
        , m_blocks(blocks)
    {
        try {
            for (unsigned k = 0; k < workers; ++k) {
                try {
                    m_workers.start([this] { work(); });
                } catch (const std::system_error&) {
                    // The system gives no more threads (a limit on processes, say): the run goes
                    // on with those it has, or on the calling thread alone (see workers()).
                    break;
                }
            }
        } catch (...) {
            // A thread that could not start: those that did are stopped and joined, as a
            // joinable thread left behind would end the process.
            stop();
            throw;
        }
    }

    ~OrderedWorkers() { stop(); }

    OrderedWorkers(const OrderedWorkers&) = delete;
    OrderedWorkers& operator=(const OrderedWorkers&) = delete;

    // How many workers started.
    std::size_t workers() const { return m_workers.size(); }

    void run(const MergeBlock& merge)
    {
        const std::size_t maxInFlight = 2 * (m_workers.size() + 1);
        bool reading = true;
        for (;;) {
            while (reading && m_inFlight.size() < maxInFlight) {
                auto job = std::make_shared<Job>();
                try {
                    job->block = m_blocks.next();
                } catch (const Error&) {
                    // A read that failed: what was read before it still counts, its echo lines
                    // and any error it holds coming first. A block in which the log ended at a
                    // NUL ends the run there, without the failure, as on one thread.
                    while (!m_inFlight.empty()) {
                        if (!mergeFront(merge)) {
                            return;
                        }
                    }
                    throw;
                }
                reading = !job->block.atEnd;
                {
                    const std::lock_guard lock(m_mutex);
                    m_inFlight.push_back(job);
                    m_queue.push_back(job);
                }
                m_wake.notify_one();
            }
            if (m_inFlight.empty() || !mergeFront(merge)) {
                return;
            }
        }
    }

private:
    struct Job {
        typename Blocks::Block block;
        BlockResult result;
        std::exception_ptr failure; // a read that failed on the worker
        bool done = false;
    };

    // Waits for the oldest block and merges it; false when the log ended in it at a NUL, so
    // blocks after it do not count.
    bool mergeFront(const MergeBlock& merge)
    {
        std::shared_ptr<Job> job = m_inFlight.front();
        for (;;) {
            std::shared_ptr<Job> waiting;
            {
                std::unique_lock lock(m_mutex);
                if (!job->done && m_queue.empty()) {
                    m_done.wait(lock, [&] { return job->done; });
                }
                if (job->done) {
                    m_inFlight.pop_front();
                    break;
                }
                waiting = m_queue.front();
                m_queue.pop_front();
            }
            tallyJob(*waiting);
        }
        if (job->failure) {
            std::rethrow_exception(job->failure);
        }
        merge(job->result);
        m_blocks.done(job->block);
        const bool endedLog = job->result.endedLog;
        m_tally.recycle(std::move(job->result));
        return !endedLog;
    }

    void work()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
                if (m_stopping) {
                    return;
                }
                job = m_queue.front();
                m_queue.pop_front();
            }
            tallyJob(*job);
        }
    }

    void tallyJob(Job& job)
    {
        BlockResult result;
        std::exception_ptr failure;
        try {
            result = m_blocks.tally(m_tally, job.block);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            job.result = std::move(result);
            job.failure = failure;
            job.done = true;
        }
        m_done.notify_all();
    }

    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_workers.joinAll();
    }

    const BlockTally& m_tally;
    Blocks& m_blocks;
    ThreadGroup m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Job>> m_queue; // waiting for a worker
    std::deque<std::shared_ptr<Job>> m_inFlight; // in file order, until merged
    bool m_stopping = false;
};

// Tallies every block of blocks and merges them in file order: on threads workers, or on the
// calling thread alone when threads is 1. Stops after a block in which the log ended at a NUL.
template <class Blocks>
void tallyInOrder(Blocks& blocks, const BlockTally& tally, const MergeBlock& merge, unsigned threads)
{
    if (threads > 1) {
        OrderedWorkers<Blocks> workers(tally, blocks, threads - 1);
        if (workers.workers() > 0) {
            workers.run(merge);
            return;
        }
    }
    for (;;) {
        typename Blocks::Block block = blocks.next();
        BlockResult result = blocks.tally(tally, block);
        merge(result);
        blocks.done(block);
        if (result.endedLog || block.atEnd) {
            return;
        }
        tally.recycle(std::move(result));
    }
}

} // namespace tally::detail
