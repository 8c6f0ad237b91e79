// Worker threads must be joined however their scope is left: a joinable std::thread that is
// destroyed ends the whole process.

#include "tally/fast/blocks/thread_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

using tally::detail::ThreadGroup;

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
