// A process ended by a signal at any step of a save: the old report stays (or the new one, once it
// is in place), the handler the front end opted into leaves no temporary file, and the process
// still ends by that signal.
//
// This suite raises the signal from inside the save's own system calls, through its own open,
// write, fsync and rename, which hand over to the system's and then raise on demand. It is a
// program of its own so that no other suite runs with them.

#include "tally/codepage.h"
#include "tally/table/report_file.h"
#include "tally/table/tally_table.h"
#include "tally/tally_run.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The steps of a save, in order.
enum class Step { None, Create, Write, Sync, Rename };

std::atomic<Step> g_raiseAfter { Step::None };
std::atomic<int> g_signal { 0 };

void raiseAfter(Step step)
{
    if (g_raiseAfter.load() == step) {
        g_raiseAfter.store(Step::None);
        std::raise(g_signal.load());
    }
}

template <typename Function> Function systemCall(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    static const auto systemOpen = systemCall<int (*)(const char*, int, ...)>("open");
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, int));
        va_end(rest);
    }
    const int file = systemOpen(path, flags, mode);
    // Only the temporary file is made exclusively.
    if ((flags & O_EXCL) != 0) {
        raiseAfter(Step::Create);
    }
    return file;
}

extern "C" ssize_t write(int file, const void* bytes, size_t size)
{
    static const auto systemWrite = systemCall<ssize_t (*)(int, const void*, size_t)>("write");
    const ssize_t put = systemWrite(file, bytes, size);
    raiseAfter(Step::Write);
    return put;
}

extern "C" int fsync(int file)
{
    static const auto systemSync = systemCall<int (*)(int)>("fsync");
    const int result = systemSync(file);
    raiseAfter(Step::Sync);
    return result;
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto systemRename = systemCall<int (*)(const char*, const char*)>("rename");
    const int result = systemRename(from, to);
    raiseAfter(Step::Rename);
    return result;
}

namespace {

std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(SaveSignal, NoTemporaryFileIsLeftAtAnyStep)
{
    using namespace tally;
    const Codepage cp949 = Codepage::fromSetting("949");
    const std::string oldReport = "the old report\r\n";
    const std::string newReport = "NICK,SUM,\r\n";
    const struct {
        const char* label;
        Step step;
        const std::string& report; // what the report is once the process has ended
    } steps[] = {
        { "the temporary file made", Step::Create, oldReport },
        { "part written", Step::Write, oldReport },
        { "on the disk", Step::Sync, oldReport },
        { "put in place", Step::Rename, newReport },
    };
    for (const auto& step : steps) {
        for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2 }) {
            SCOPED_TRACE(std::string(step.label) + ", signal " + std::to_string(signalNumber));
            const test::TempDir dir;
            test::writeBytes(dir / "r.csv", oldReport);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // SIGQUIT dumps a core by default: none is wanted here.
                const struct rlimit noCore = {};
                ::setrlimit(RLIMIT_CORE, &noCore);
                removeUnfinishedReportsOnSignals();
                g_signal.store(signalNumber);
                g_raiseAfter.store(step.step);
                writeReportFile(dir / "r.csv", TallyTable(), ReportFields::Guarded, cp949);
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
            EXPECT_EQ(test::readBytes(dir / "r.csv"), step.report);
            EXPECT_EQ(filesIn(dir.path()), std::vector<std::string> { "r.csv" });
        }
    }
}

} // namespace
