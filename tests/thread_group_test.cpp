// Worker threads must be joined however their scope is left: a joinable std::thread that is
// destroyed ends the whole process. And the blocks they tally are merged in order, however long
// one of them takes.

#include "tally/base/thread_group.h"
#include "tally/fast/blocks/ordered_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace tally;
using namespace tally::detail;

TEST(ThreadGroup, AnExceptionLeavingTheScopeJoinsEveryThreadStarted)
{
    std::atomic<int> finished = 0;
    try {
        ThreadGroup threads;
        for (int k = 0; k < 3; ++k) {
            threads.start([&finished] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++finished;
            });
        }
        throw std::runtime_error("a table that could not be learnt");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(finished, 3);
}

// Blocks of which the first cannot be tallied until the second has been. A run on two threads
// starts one worker, and the calling thread tallies too: whichever of the two takes the first
// block, the other tallies the second. (A worker that gets no processor for a while holds up the
// merge in the same way: the calling thread goes on meanwhile.)
TEST(OrderedWorkers, TheCallingThreadTalliesWhileTheBlockToMergeIsNotDone)
{
    struct Blocks {
        struct Block {
            int index = 0;
            bool atEnd = false;
        };
        int handedOut = 0;
        std::mutex mutex;
        std::condition_variable secondDone;
        bool second = false;
        bool firstWaitedInVain = false;
        std::thread::id caller = std::this_thread::get_id();
        int talliedByCaller = 0;

        Block next()
        {
            ++handedOut;
            return Block { handedOut - 1, handedOut == 3 };
        }
        BlockResult tally(const BlockTally&, const Block& block)
        {
            std::unique_lock lock(mutex);
            talliedByCaller += std::this_thread::get_id() == caller ? 1 : 0;
            if (block.index == 0) {
                firstWaitedInVain = !secondDone.wait_for(lock, std::chrono::seconds(10), [&] { return second; });
            } else if (block.index == 1) {
                second = true;
                secondDone.notify_all();
            }
            return BlockResult {};
        }
        void done(Block&) { }
    } blocks;
    const BlockTally tally(BlockTally::Kind::Utf8, nullptr);
    int merged = 0;
    const MergeBlock merge = [&merged](BlockResult&) { ++merged; };
    tallyInOrder(blocks, tally, merge, 2);
    EXPECT_EQ(merged, 3);
    EXPECT_FALSE(blocks.firstWaitedInVain);
    EXPECT_EQ(blocks.handedOut, 3);
    EXPECT_GE(blocks.talliedByCaller, 1);
}
