// A log file read both ways: its start as a stream, its ranges at offsets by several workers at
// once.

#include "tally/io/input_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace {

// The workers' reads at offsets share nothing with each other or with the stream: each gets its
// own bytes, and afterwards the stream goes on from where it was, as the plain path does when the
// fast path has looked at a log and declined it.
TEST(InputFile, ReadsAtOffsetsOnManyThreadsLeaveTheStreamWhereItWas)
{
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    }
    const test::TempDir dir;
    test::writeBytes(dir / "log.txt", bytes);
    tally::InputFile file(dir / "log.txt");

    std::string stream(1000, '\0');
    std::size_t streamed = 0;
    while (streamed < 10) {
        streamed += file.read(std::span(stream).subspan(streamed, 10 - streamed));
    }

    std::vector<std::thread> workers;
    std::vector<int> wrong(4, 0);
    for (std::size_t w = 0; w < wrong.size(); ++w) {
        workers.emplace_back([&, w] {
            std::mt19937 random(static_cast<unsigned>(w));
            std::string buffer;
            for (int k = 0; k < 2000; ++k) {
                const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 4096)(random);
                const std::size_t offset = std::uniform_int_distribution<std::size_t>(0, bytes.size() - length)(random);
                buffer.resize(length);
                file.readAt(offset, buffer);
                wrong[w] += buffer != std::string_view(bytes).substr(offset, length);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));

    std::string rest = stream.substr(0, streamed);
    for (std::size_t got; (got = file.read(stream)) > 0;) {
        rest.append(stream, 0, got);
    }
    EXPECT_TRUE(rest == bytes) << "the stream read " << rest.size() << " bytes, not " << bytes.size();
}

} // namespace
