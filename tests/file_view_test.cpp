#include "tally/error.h"
#include "tally/io/input_file.h"
#include "tally/text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A log cut short while its view is read: the pages past its new end read as zeros rather than
// ending the process, and the read is reported as failed, whether whole pages went (SIGBUS) or
// only the end of the last one (no fault at all).
TEST(FileView, ALogCutShortWhileMappedReadsZerosAndFailsTheRead)
{
    const test::TempDir dir;
    const std::filesystem::path path = dir / "log.txt";
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::string bytes(3 * page, 'a');
    bytes[page] = 'b';
    const struct {
        std::size_t cutTo;
        bool pagesLost;
    } cases[] = {{page, true}, {2 * page + page / 2, false}};
    for (const auto& cut : cases) {
        SCOPED_TRACE(cut.cutTo);
        test::writeBytes(path, bytes);
        const tally::InputFile file(path);
        std::optional<tally::FileView> view = file.mapAt(1, bytes.size() - 1);
        ASSERT_TRUE(view);
        ASSERT_EQ(std::string_view(view->data(), view->size()), std::string_view(bytes).substr(1));
        EXPECT_NO_THROW(file.checkView(*view, bytes.size()));

        std::filesystem::resize_file(path, cut.cutTo);
        const std::string seen(view->data(), view->size());
        EXPECT_EQ(seen, bytes.substr(1, cut.cutTo - 1) + std::string(bytes.size() - cut.cutTo, '\0'));
        EXPECT_EQ(view->lostPages(), cut.pagesLost);
        try {
            file.checkView(*view, bytes.size());
            ADD_FAILURE() << "no error";
        } catch (const tally::Error& error) {
            EXPECT_EQ(tally::toUtf8(error.message()),
                "Cannot read file \"" + path.string() + "\". Input/output error");
        }
    }
}

TEST(FileViewDeathTest, ASigbusOutsideAnyViewStillEndsTheProcess)
{
    const test::TempDir dir;
    test::writeBytes(dir / "log.txt", "x");
    const tally::InputFile file(dir / "log.txt");
    const std::optional<tally::FileView> view = file.mapAt(0, 1); // the guard is in place
    ASSERT_TRUE(view);
    // Killed by it, or ended by the handler that was there before (a sanitizer's, say).
    const auto ended = [](int status) {
        return testing::KilledBySignal(SIGBUS)(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    };
    EXPECT_EXIT(::raise(SIGBUS), ended, "");
}

} // namespace
#endif
