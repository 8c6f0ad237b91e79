// When the system gives no more threads (a limit on processes, a container's pid limit), a run
// goes on with the threads it has, down to none but its own, and gives the same answer.
//
// This suite starts its threads through its own pthread_create, which fails on demand and else
// hands over to the system's. It is a program of its own so that no other suite runs with it.

#include "tally/engine/log_tally.h"
#include "tally/error.h"
#include "tally/testing/report_lines.h"
#include "tally/testing/whole_log.h"
#include "tally/text.h"

#include "generated_log.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

namespace {

// Threads that may still start; negative for no limit.
std::atomic<int> g_threadsLeft { -1 };

} // namespace

extern "C" int pthread_create(
    pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto systemCreate = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (g_threadsLeft.load() == 0) {
        return EAGAIN;
    }
    if (g_threadsLeft.load() > 0) {
        --g_threadsLeft;
    }
    return systemCreate(thread, attributes, start, argument);
}

TEST(ThreadLimit, ARunGoesOnWithTheThreadsItGets)
{
    using namespace tally;
    test::TempDir dir;
    const std::string bytes = test::cp949(test::generatedDonationLog(20000));
    test::writeBytes(dir / "log.txt", bytes);
    // The legacy table is learnt on threads too, the first time a code page is used.
    const Codepage cp949 = Codepage::fromSetting("949");

    const auto tally = [&](const TallyOptions& options, bool fromFile) {
        std::vector<std::u16string> echoes;
        const EchoHandler echo = [&](std::u16string_view line) { echoes.emplace_back(line); };
        const TallyTable table = fromFile ? tallyLogFile(dir / "log.txt", cp949, echo, options)
                                          : tallyLogBytes(bytes, cp949, echo, options);
        std::vector<std::u16string> lines = buildReportLines(table);
        lines.insert(lines.end(), echoes.begin(), echoes.end());
        return lines;
    };
    TallyOptions plain;
    plain.tuning.plainPath = true;
    const std::vector<std::u16string> expected = tally(plain, true);

    for (const int threadsLeft : { 0, 1, 2 }) {
        for (const bool fromFile : { false, true }) {
            SCOPED_TRACE(testing::Message() << threadsLeft << " threads left, " << (fromFile ? "file" : "memory"));
            TallyOptions options;
            options.threads = 4;
            options.tuning.rangeBytes = options.tuning.blockBytes = 4096;
            options.tuning.smallLegacyLogBytes = 1;
            g_threadsLeft = threadsLeft;
            std::vector<std::u16string> got;
            EXPECT_NO_THROW(got = tally(options, fromFile));
            g_threadsLeft = -1;
            EXPECT_EQ(got, expected);
        }
    }
}
