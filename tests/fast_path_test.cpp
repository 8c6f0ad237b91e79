// The fast path reads names and donations straight from the log's bytes. It must give exactly
// what decoding every line gives: the same echo lines, report and error, whatever the encoding,
// the block size, the number of threads, and whatever bytes the log holds.

#include "tally/codecs/legacy_table.h"
#include "tally/engine/log_tally.h"
#include "tally/error.h"
#include "tally/fast/scan/phrase_masks.h"
#include "tally/fast/scan/swallowed_separators.h"
#include "tally/fast/scan/window_masks.h"
#include "tally/plain/line_tally.h"
#include "tally/plain/log_reader.h"
#include "tally/table/current_name.h"
#include "tally/tally_run.h"
#include "tally/testing/joined_logs_testing.h"
#include "tally/testing/legacy_tables.h"
#include "tally/testing/log_lines.h"
#include "tally/testing/report_lines.h"
#include "tally/testing/whole_log.h"
#include "tally/text.h"

#include "donation_line_cases.h"
#include "fast_path_harness.h"
#include "generated_log.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

using namespace tally;
using namespace test;

TEST(FastPath, GeneratedLogsInEveryEncoding)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 40; ++round) {
        for (const LogKind& kind : logKinds()) {
            if (round % kind.roundsApart != 0) {
                continue;
            }
            const std::u16string log = randomLog(random, 60, kind.ownPieces);
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << kind.label);
            expectSameAsPlain(kind.encode(log), "generated", kind.codepage);
        }
    }
}

// The line rules' own table of cases (donation_line_cases.h): each line, read from raw bytes by the
// fast path, must give what the plain path's rules give, in every encoding that holds the phrase,
// between a name before it and a donation after it, so that the name it leaves in effect counts too.
TEST(FastPath, TheLineRulesCases)
{
    for (const LineCase& c : lineCases()) {
        for (const LogKind& kind : logKinds()) {
            if (kind.roundsApart != 1) {
                continue;
            }
            const std::u16string log
                = u"[Before]\r\n" + c.line + u"\r\n'Lily 2개' " + std::u16string(kDonationPhrase) + u"\r\n";
            SCOPED_TRACE(testing::Message() << c.label << ", " << kind.label);
            expectSameAsPlain(kind.encode(log), c.label, kind.codepage);
        }
    }
}

// The scanner takes a window from the start of each line, so that a short line lies in it whole;
// a longer line, or one whose name or donation lies past the window, goes the general way. Lines
// of every length around the window's, with the name and the phrase at every distance from the
// line's start, and stray lead bytes before the brackets, must all read as the plain path reads
// them.
TEST(FastPath, LinesOfEveryLengthAroundTheWindow)
{
    for (const std::u16string_view tail : { u"", u" '장미 3개' 기증 했습니다" }) {
        std::u16string log;
        for (int length = 0; length < 140; length += 3) {
            log += std::u16string(static_cast<std::size_t>(length % 70), u'a') + u"[미나"
                + std::u16string(1, u'가' + length % 5) + u"]"
                + std::u16string(static_cast<std::size_t>(length / 2), u'b') + std::u16string(tail) + u"\r\n";
            log += u"[미나] ok\r\n";
        }
        std::string bytes = cp949().encode(log);
        expectSameAsPlain(bytes, "lines of every length");
        // A stray lead byte before some of the brackets: those lines are decoded whole.
        for (std::size_t at = 7; at < bytes.size(); at += 97) {
            if (bytes[at] == '[' || bytes[at] == ']') {
                bytes.insert(at, 1, '\x81');
            }
        }
        for (std::size_t at = bytes.find('['); at != std::string::npos; at = bytes.find('[', at + 300)) {
            bytes.insert(at, 1, '\xB0');
            ++at;
        }
        expectSameAsPlain(bytes, "stray lead bytes before brackets");
    }
}

// A regular file is tallied by looking for the phrase first and reading only the lines around it,
// and the order of the names is found afterwards. Logs where that search could go wrong: a name
// set far back, or by lines that only look like bracketed lines; names first met in chat in
// another case; very long lines; a NUL after a donation.
std::vector<std::u16string> logsThatStressTheSearch()
{
    const std::u16string donation = u"'장미 3개' 기증 했습니다";
    std::u16string farBack = u"[미나] hi\r\n";
    for (int k = 0; k < 400; ++k) {
        farBack += k % 7 == 0 ? u"[ 열림만\r\n" : k % 11 == 0 ? u"닫힘만 ]\r\n" : u"그냥 말\r\n";
    }
    farBack += donation + u"\r\n" + donation + u"\n[Bob] " + donation + u"\r" + donation + u"\r\n";
    const std::u16string longLine(5000, u'가');
    return {
        farBack,
        u"[mina] hi\r\n[Bob] " + donation + u"\r\n[MINA] " + donation + u"\r\n[bob] x\r\n[Mina] " + donation,
        donation + u"\r\n[] " + donation + u"\r\n]앞[뒤 " + donation + u"\r\n[Zed] chat\r\n[zed] " + donation,
        u"[A] " + longLine + u" " + donation + u"\r\n" + longLine + u"\r\n[B" + longLine + u"] " + donation + u"\r\n"
            + donation + u" [C] " + donation + u"\r\n",
        u"[A] " + donation + u"\r\n[B] x\r\n" + donation + std::u16string(1, u'\0') + u"[C] " + donation,
    };
}

// Those logs in every encoding with a mark too, and the phrase's first byte as the second byte of
// a character.
TEST(FastPath, LogsThatStressTheSearchForThePhrase)
{
    for (const std::u16string& log : logsThatStressTheSearch()) {
        for (const LogKind& kind : logKinds()) {
            if (kind.encoding != LogEncoding::Legacy || &kind == &logKinds().front()) {
                SCOPED_TRACE(kind.label);
                expectSameAsPlain(kind.encode(log), "search", kind.codepage);
            }
        }
    }
    // The phrase's bytes after a lead byte that takes its first byte: no donation there, on a line
    // with brackets or without. And the same bytes after a byte that cannot lead.
    const std::string phrase = cp949().encode(u"기증 했습니다");
    for (const char before : { '\xB0', '\xC7', '\x81', 'a', ' ' }) {
        std::string bytes = cp949().encode(u"[미나] '장미 3개' ");
        bytes += before;
        bytes += phrase + "\r\n'y 2개' " + std::string(1, before) + phrase + "\r\n[Bob] 'x 1개' "
            + std::string(1, before) + phrase;
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(before)));
        expectSameAsPlain(bytes, "phrase after a lead byte");
    }
}

// A UTF-8 donation is read from its bytes only when what follows its amount is one well-formed
// character of one UTF-16 unit; anything else there (two units, malformed or cut short) is decoded.
TEST(FastPath, TheCharacterAfterAUtf8Amount)
{
    const std::string phrase = toUtf8(kDonationPhrase);
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        { "three bytes", "\xEA\xB0\x9C" },
        { "two bytes", "\xC3\xA9" },
        { "last before the surrogates", "\xED\x9F\xBF" },
        { "lowest of three bytes", "\xE0\xA0\x80" },
        { "four bytes, two units", "\xF0\x9F\x8C\xB9" },
        { "overlong", "\xE0\x80\x80" },
        { "overlong of two bytes", "\xC0\xAF" },
        { "a surrogate", "\xED\xA0\x80" },
        { "cut short", "\xEA\xB0" },
        { "a lone lead byte", "\xC2" },
        { "a lone second byte", "\x80" },
        { "a byte never in UTF-8", "\xFF" },
        { "two characters", "\xEA\xB0\x9C\xC3\xA9" },
        { "an ASCII letter", "x" },
    };
    for (const auto& c : cases) {
        const std::string bytes = "\xEF\xBB\xBF[Mina] 'rose 3" + c.bytes + "' " + phrase + "\r\n[Bob] 'lily 1,200"
            + c.bytes + "' " + phrase + "\r\n'rose 7" + c.bytes + "' " + phrase + "\r\n";
        SCOPED_TRACE(c.label);
        expectSameAsPlain(bytes, c.label);
    }
}

TEST(FastPath, MutatedLogsInEveryEncoding)
{
    std::mt19937 random(4242);
    for (int round = 0; round < 150; ++round) {
        for (const LogKind& kind : logKinds()) {
            if (round % kind.roundsApart != 0) {
                continue;
            }
            const std::u16string log = randomLog(random, 25, kind.ownPieces);
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << kind.label);
            const LogEncoding encoding = kind.encoding;
            const std::size_t mark = encoding == LogEncoding::Legacy ? 0 : encoding == LogEncoding::Utf8 ? 3 : 2;
            expectSameAsPlain(mutate(kind.encode(log), random, mark), "mutated", kind.codepage);
        }
    }
}

TEST(FastPath, RandomBytes)
{
    std::vector<LogKind> legacyKinds;
    std::copy_if(logKinds().begin(), logKinds().end(), std::back_inserter(legacyKinds),
        [](const LogKind& kind) { return kind.encoding == LogEncoding::Legacy; });
    std::mt19937 random(7);
    const std::string marks[] = { "", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF" };
    for (int round = 0; round < 200; ++round) {
        std::string bytes = marks[round % 4];
        const int size = std::uniform_int_distribution(0, 400)(random);
        // Mostly bytes the rules care about, so that lines form.
        static const char common[] = "[]' \r\n\xB1\xE2\xC1\xF5\xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9\xEA\xB8\xB0"
                                     "0123abc,$x";
        for (int k = 0; k < size; ++k) {
            bytes.push_back(std::uniform_int_distribution(0, 3)(random) == 0
                    ? static_cast<char>(std::uniform_int_distribution(0, 255)(random))
                    : common[std::uniform_int_distribution<std::size_t>(0, sizeof(common) - 2)(random)]);
        }
        // Those without a mark are read with each legacy code page in turn.
        const LogKind& kind = legacyKinds[round % 4 == 0 ? round / 4 % legacyKinds.size() : 0];
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << kind.label);
        expectSameAsPlain(bytes, "random", kind.codepage);
    }
}

// A run closes every file, view and event it opened, those of its workers too: the window tallies
// log after log in one process, which must not run out of handles.
TEST(FastPath, RunsOnThreadsLeaveNoHandleOpen)
{
    std::u16string log;
    for (int k = 0; k < 200; ++k) {
        log += u"[미나] 'Rose " + std::u16string(1, u'1' + k % 9) + u"개' 기증 했습니다\r\n[하나] hello\r\n";
    }
    const std::string bytes = test::cp949(log);
    const test::TempDir dir;
    test::writeBytes(dir / "log.txt", bytes);
    const Outcome expected = tallyWith(bytes, kPlain);
    const auto runOnce
        = [&] { EXPECT_PRED_FORMAT2(sameOutcome, tallyWith(bytes, fastOptions(61, 3), dir / "log.txt"), expected); };
    runOnce(); // what the first run learns (a code page's table, say) is kept for the next
    const std::size_t before = test::openHandles();
    constexpr std::size_t kRuns = 10;
    for (std::size_t run = 0; run < kRuns; ++run) {
        runOnce();
    }
    // A thread that has been joined may still be ending in the system for a moment on a busy
    // machine, its handle with it; a handle left open stays.
    std::size_t after = test::openHandles();
    for (int wait = 0; wait < 100 && after > before; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        after = test::openHandles();
    }
    // A lock that lives as long as the process (the C runtime's, the heap's) gets its handle the
    // first time two threads contend for it, which on a busy machine may be in any run: a few
    // may come and stay. What a run leaves open comes once a run.
    EXPECT_LT(after, before + kRuns / 2) << before << " handles before the runs, " << after << " after";
}

// A read that fails part way: the fast path shows the lines read before it and fails as the plain
// path does; but once the log has ended at a NUL before the failure, both succeed, as the plain
// path stops reading there.
TEST(FastPath, ASourceThatFailsPartWay)
{
    std::mt19937 random(99);
    for (int round = 0; round < 30; ++round) {
        const std::u16string log = randomLog(random, 40);
        for (const bool withNul : { false, true }) {
            for (const LogKind& kind : logKinds()) {
                if (round % kind.roundsApart != 0) {
                    continue;
                }
                const LogEncoding encoding = kind.encoding;
                std::string bytes = kind.encode(log);
                if (withNul) {
                    const std::size_t unit
                        = encoding == LogEncoding::Utf16LE || encoding == LogEncoding::Utf16BE ? 2 : 1;
                    const std::size_t at
                        = std::uniform_int_distribution<std::size_t>(4, bytes.size() / unit - 1)(random) * unit;
                    bytes.insert(at, std::string(unit, '\0'));
                }
                const std::size_t failAfter = std::uniform_int_distribution<std::size_t>(0, bytes.size())(random);
                SCOPED_TRACE(testing::Message() << "round " << round << ", " << kind.label
                                                << (withNul ? ", with a NUL" : "") << ", failing after " << failAfter);
                FailingSource plainSource(bytes, failAfter, 7);
                const Outcome plain = tallyWith(bytes, kPlain, {}, &plainSource, kind.codepage);
                for (const std::size_t blockSize : { std::size_t { 16 }, std::size_t { 61 }, std::size_t { 1000 } }) {
                    for (const unsigned threads : { 1u, 3u }) {
                        FailingSource source(bytes, failAfter, 7);
                        EXPECT_PRED_FORMAT2(sameOutcome,
                            tallyWith(bytes, fastOptions(blockSize, threads), {}, &source, kind.codepage), plain)
                            << "blocks of " << blockSize << ", " << threads << " threads";
                    }
                }
            }
        }
    }
}

// Several logs tallied as one: the fast path must agree with the plain path over the whole list,
// whatever source each log comes from; and, where every log is text the rules can read, both give
// what the plain path gives for the logs joined by hand into one, a line end added after a log
// that ends without one.
Outcome tallyList(const std::vector<std::string>& logs, const TallyOptions& options, const test::TempDir* files)
{
    static const Codepage cp949 = Codepage::fromSetting("949");
    Outcome outcome;
    const EchoHandler echo = [&](std::u16string_view line) { outcome.echoes.emplace_back(line); };
    DonationList donations;
    JoinedLogs joined(cp949, echo, donations.attach(options));
    std::size_t index = 0;
    try {
        for (; index < logs.size(); ++index) {
            if (files) {
                joined.addFile(*files / ("log-" + std::to_string(index) + ".txt"));
            } else {
                JoinedLogsTesting::addBytes(joined, logs[index]);
            }
        }
        const TallyTable table = joined.takeTable();
        outcome.report = buildReportLines(table);
        donations.fill(outcome, table);
    } catch (const Error& error) {
        // Which log failed is told by the line: the log's number in the thousands.
        outcome.error = error.message();
        outcome.errorLine = index * 1000000 + error.line().value_or(0);
    }
    return outcome;
}

TEST(FastPath, ListsOfLogs)
{
    static const test::TempDir dir;
    std::mt19937 random(1812);
    const std::u16string beforeAnyBracket = u"'Rose 4개' 기증 했습니다\r\n'장미 2개' 기증 했습니다\n";
    for (int round = 0; round < 60; ++round) {
        const int count = std::uniform_int_distribution(2, 4)(random);
        std::vector<std::string> logs;
        std::u16string joinedText;
        bool readable = true;
        for (int k = 0; k < count; ++k) {
            std::u16string text;
            switch (std::uniform_int_distribution(0, 5)(random)) {
            case 0:
                break; // an empty log
            case 1:
                text = beforeAnyBracket + randomLog(random, 10);
                break;
            default:
                text = randomLog(random, 20);
            }
            // Ending without a line end, its last line ended by the end of the log.
            if (!text.empty() && std::uniform_int_distribution(0, 2)(random) == 0) {
                while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) {
                    text.pop_back();
                }
                text += u"[끝] 'Rose 1개' 기증 했습니다";
            }
            static constexpr LogEncoding kEncodings[]
                = { LogEncoding::Legacy, LogEncoding::Utf8, LogEncoding::Utf16LE, LogEncoding::Utf16BE };
            const LogEncoding encoding = kEncodings[std::uniform_int_distribution(0, 3)(random)];
            std::string bytes = test::encodeLog(text, encoding);
            if (round % 3 == 2) {
                bytes = mutate(bytes, random,
                    encoding == LogEncoding::Legacy     ? 0
                        : encoding == LogEncoding::Utf8 ? 3
                                                        : 2);
                readable = false;
            } else {
                // Joined by hand as a person would: the log's lines as they read, one after another.
                splitLogBytes(bytes, Codepage::fromSetting("949"), [&](std::uint64_t, std::u16string_view line) {
                    joinedText += line;
                    joinedText += u"\r\n";
                });
            }
            test::writeBytes(dir / ("log-" + std::to_string(k) + ".txt"), bytes);
            logs.push_back(std::move(bytes));
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " logs");
        const Outcome listedPlain = tallyList(logs, listing(kPlain), nullptr);
        const Outcome plain = unlisted(listedPlain);
        if (readable) {
            Outcome byHand = tallyWith(test::encodeLog(joinedText, LogEncoding::Utf8), kPlain);
            Outcome list = plain;
            byHand.errorLine = list.errorLine = 0; // lines count within each log of a list
            EXPECT_EQ(list, byHand) << "the logs joined by hand";
        }
        for (const int source : { 0, 1 }) {
            for (const std::size_t size : { std::size_t { 0 }, std::size_t { 16 }, std::size_t { 61 } }) {
                for (const unsigned threads : { 1u, 3u }) {
                    EXPECT_PRED_FORMAT2(
                        sameOutcome, tallyList(logs, fastOptions(size, threads), source == 0 ? nullptr : &dir), plain)
                        << (source == 0 ? "memory" : "files read") << ", blocks and ranges of " << size << ", "
                        << threads << " threads";
                    // Listing every donation with its line and row, each log's lines counted apart.
                    EXPECT_PRED_FORMAT2(sameOutcome,
                        tallyList(logs, listing(fastOptions(size, threads)), source == 0 ? nullptr : &dir), listedPlain)
                        << (source == 0 ? "memory" : "files read") << ", blocks and ranges of " << size << ", "
                        << threads << " threads, donations listed";
                }
            }
        }
    }
}

// The scanner finds line ends 64 units at a time, with SIMD where it can: it must mark exactly
// the units that the line-end rule names, in every position of its window.
template <class Unit> void expectScannerMarksTheRulesLineEnds(unsigned unitCount)
{
    constexpr std::size_t kWindow = detail::WindowMasks<Unit>::kWindow;
    std::vector<Unit> units(2 * kWindow + 1);
    for (unsigned value = 0; value < unitCount; ++value) {
        const std::size_t at = value % kWindow;
        std::fill(units.begin(), units.end(), Unit('a'));
        units[at] = static_cast<Unit>(value);
        detail::WindowMasks<Unit> masks(units.data(), units.size(), Unit(), Unit(), false);
        masks.moveTo(0);
        EXPECT_EQ(masks.lineEnds, endsLine(static_cast<Unit>(value)) ? std::uint64_t { 1 } << at : 0)
            << "unit " << value;
    }
}

TEST(FastPath, ScannerMarksExactlyTheLineEndsOfTheRule)
{
    expectScannerMarksTheRulesLineEnds<std::uint8_t>(0x100);
    expectScannerMarksTheRulesLineEnds<char16_t>(0x10000);
}

// The scanner runs the best kernel the processor has, or the one the environment asks for, so that
// ctest can run the fast path's tests with each (tests/CMakeLists.txt).
TEST(FastPath, ScannerRunsTheKernelAskedFor)
{
    // Every x86-64 processor runs these two; any other setting leaves the choice to the processor.
    const char* asked = std::getenv(detail::kKernelVariable);
    if (asked != nullptr && (std::string_view(asked) == "sse2" || std::string_view(asked) == "plain")) {
        EXPECT_STREQ(detail::kernelName(detail::activeKernel()), asked);
        return;
    }
#ifdef DONATION_TALLY_AVX2
    EXPECT_EQ(detail::activeKernel(), detail::processorHasAvx2() ? detail::Kernel::Avx2 : detail::Kernel::Sse2);
#endif
}

// Every mark of a window of bytes, whichever instructions the processor gives the scanner, as
// a byte at a time finds them; bytes drawn mostly from the marks themselves.
TEST(FastPath, ScannerMarksBytesAsOneAtATimeDoes)
{
    constexpr std::size_t kWindow = detail::WindowMasks<std::uint8_t>::kWindow;
    const std::uint8_t phrase0 = 0xB1;
    const std::uint8_t phrase1 = 0xE2;
    const std::uint8_t alphabet[] = { '\n', '\r', 0, '[', ']', phrase0, phrase1, 'a', 0x80, 0xFF, ' ' };
    std::mt19937 random(11);
    std::vector<std::uint8_t> bytes(2 * kWindow + 1);
    for (int round = 0; round < 2000; ++round) {
        for (std::uint8_t& byte : bytes) {
            byte = alphabet[std::uniform_int_distribution<std::size_t>(0, std::size(alphabet) - 1)(random)];
        }
        std::uint64_t lineEnds = 0, opens = 0, closes = 0, phraseStarts = 0;
        for (std::size_t i = 0; i < kWindow; ++i) {
            const std::uint64_t bit = std::uint64_t { 1 } << i;
            lineEnds |= endsLine(bytes[i]) ? bit : 0;
            opens |= bytes[i] == '[' ? bit : 0;
            closes |= bytes[i] == ']' ? bit : 0;
            phraseStarts |= bytes[i] == phrase0 && bytes[i + 1] == phrase1 ? bit : 0;
        }
        detail::WindowMasks<std::uint8_t> masks(bytes.data(), bytes.size(), phrase0, phrase1, true);
        masks.moveTo(0);
        EXPECT_EQ(masks.lineEnds, lineEnds);
        EXPECT_EQ(masks.opens, opens);
        EXPECT_EQ(masks.closes, closes);
        EXPECT_EQ(masks.phraseStarts, phraseStarts);
#ifdef DONATION_TALLY_AVX2
        if (detail::processorHasAvx2()) {
            const detail::ByteMasks avx2 = detail::avx2ByteMasks(bytes.data(), phrase0, phrase1, true);
            EXPECT_EQ(avx2.lineEnds, lineEnds);
            EXPECT_EQ(avx2.phraseStarts, phraseStarts);
        }
#endif
        if (HasFailure()) {
            return;
        }
    }
}

// The second bytes of runs of lead bytes, found with carries from window to window, as a walk
// through the bytes one at a time finds them; runs of every length, across windows too.
TEST(FastPath, SecondBytesOfLeadRunsAsOneAtATime)
{
    std::mt19937 random(29);
    for (int round = 0; round < 3000; ++round) {
        const int runLength = std::uniform_int_distribution(1, 140)(random);
        std::vector<bool> leads(4 * 64);
        for (std::size_t i = 0; i < leads.size();) {
            const bool lead = std::uniform_int_distribution(0, 1)(random) == 1;
            const int length = std::uniform_int_distribution(1, runLength)(random);
            for (int k = 0; k < length && i < leads.size(); ++k, ++i) {
                leads[i] = lead;
            }
        }
        std::uint64_t taken = 0;
        bool pending = false;
        for (std::size_t window = 0; window < leads.size() / 64; ++window) {
            std::uint64_t mask = 0;
            std::uint64_t expected = 0;
            for (std::size_t i = 0; i < 64; ++i) {
                const std::uint64_t bit = std::uint64_t { 1 } << i;
                mask |= leads[64 * window + i] ? bit : 0;
                expected |= pending ? bit : 0;
                pending = !pending && leads[64 * window + i];
            }
            ASSERT_EQ(detail::secondBytes(mask, taken), expected) << "round " << round << ", window " << window;
        }
    }
}

// A UTF-16 log's masks and line marks are the same in every kernel: units that differ from the
// units looked for only in their high byte, or whose bytes are those units swapped, mark nothing.
TEST(FastPath, Utf16PhraseMasksAreTheSameInEveryKernel)
{
    const char16_t alphabet[] = { u'\n', u'\r', 0, u'\uAE30', u'\uB2E4', 0x0A00, 0x0D00, 0x010A, 0x30AE, 0xFFFF, 0x8000,
        u'a', u' ', u'[', u']', u'\'', 0x5B00, 0x015D, 0x2700, 0x2000 };
    std::mt19937 random(1200);
    std::vector<char16_t> units(64 + 16);
    const detail::PhraseUnits<char16_t> phrase { u'\uAE30', u'\uB2E4', 6 };
    for (int round = 0; round < 2000; ++round) {
        for (char16_t& unit : units) {
            unit = alphabet[std::uniform_int_distribution<std::size_t>(0, std::size(alphabet) - 1)(random)];
        }
        const detail::PhraseMasks plain = detail::plainPhraseMasks<false>(units.data(), 64, units.size(), phrase);
        const auto expectMasks = [&](const detail::PhraseMasks& masks, const char* kernel) {
            EXPECT_EQ(std::tie(masks.candidates, masks.lineFeeds, masks.returns, masks.nuls, masks.lineEnds),
                std::tie(plain.candidates, plain.lineFeeds, plain.returns, plain.nuls, plain.lineEnds))
                << kernel << ", round " << round;
        };
#ifdef DONATION_TALLY_SSE2
        expectMasks(detail::sse2PhraseMasks<false>(units.data(), phrase), "sse2");
#endif
        const detail::LineMarks plainMarks = detail::plainLineMarks<false>(units.data(), 64, {});
        const auto expectMarks = [&](const detail::LineMarks& marks, const char* kernel) {
            EXPECT_EQ(std::tie(marks.opens, marks.closes, marks.quotes, marks.spaces),
                std::tie(plainMarks.opens, plainMarks.closes, plainMarks.quotes, plainMarks.spaces))
                << kernel << ", round " << round;
        };
#ifdef DONATION_TALLY_SSE2
        expectMarks(detail::sse2LineMarks<false>(units.data(), {}), "sse2");
#endif
#ifdef DONATION_TALLY_AVX2
        if (detail::processorHasAvx2()) {
            expectMasks(detail::avx2PhraseMasks(units.data(), phrase), "avx2");
            expectMarks(detail::avx2LineMarks(units.data()), "avx2");
        }
#endif
        if (HasFailure()) {
            return;
        }
    }
}

// Where lead bytes may swallow a line end, the search's masks mark the lead bytes of each window
// too, in every kernel, as a byte at a time finds them; the other masks are those of a search that
// asks for no lead bytes. Ranges of lead bytes at either end of the bytes, and of one byte.
TEST(FastPath, PhraseMasksMarkLeadBytesAsOneAtATime)
{
    const detail::LeadRange ranges[] = { { 0x81, 0xFE }, { 0x80, 0xFF }, { 0x00, 0x7F }, { 0xB0, 0xB0 } };
    const std::uint8_t alphabet[] = { '\n', '\r', 0, 0x7F, 0x80, 0x81, 0xB0, 0xC7, 0xFE, 0xFF, 'a', ' ' };
    std::mt19937 random(949);
    std::vector<std::uint8_t> bytes(64 + 16);
    for (int round = 0; round < 2000; ++round) {
        for (std::uint8_t& byte : bytes) {
            byte = alphabet[std::uniform_int_distribution<std::size_t>(0, std::size(alphabet) - 1)(random)];
        }
        const detail::LeadRange leads = ranges[static_cast<std::size_t>(round) % std::size(ranges)];
        const detail::PhraseUnits<std::uint8_t> units { 0xB0, 0xC7, 8, leads };
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            expected |= bytes[i] >= leads.low && bytes[i] <= leads.high ? std::uint64_t { 1 } << i : 0;
        }
        const detail::PhraseMasks without = detail::plainPhraseMasks<false>(bytes.data(), 64, bytes.size(), units);
        const auto expectMasks = [&](const detail::PhraseMasks& masks, const char* kernel) {
            EXPECT_EQ(masks.leads, expected) << kernel << ", round " << round;
            EXPECT_EQ(std::tie(masks.candidates, masks.lineFeeds, masks.returns, masks.nuls, masks.lineEnds),
                std::tie(without.candidates, without.lineFeeds, without.returns, without.nuls, without.lineEnds))
                << kernel << ", round " << round;
        };
        expectMasks(detail::plainPhraseMasks<true>(bytes.data(), 64, bytes.size(), units), "plain");
#ifdef DONATION_TALLY_SSE2
        expectMasks(detail::sse2PhraseMasks<true>(bytes.data(), units), "sse2");
#endif
#ifdef DONATION_TALLY_AVX2
        if (detail::processorHasAvx2()) {
            expectMasks(detail::avx2PhraseMasks<true>(bytes.data(), units), "avx2");
        }
#endif
        if (HasFailure()) {
            return;
        }
    }
}

// Windows' converter takes whatever follows a lead byte: a line end, space or apostrophe after a
// stray one is part of a character. The fast path must find where, from the bytes before it, and
// read those lines as the platform does, wherever blocks and ranges are cut.
//
// Elsewhere a table made to swallow as Windows' does stands in for the platform's, and what the
// plain path would give is that of the log decoded whole by it (handed over as UTF-16).
class SwallowedSeparators : public testing::Test {
protected:
    // The legacy logs of the test, each compared both ways: with the platform's own table, and
    // with one that swallows.
    static void expectSameAsPlain(const std::string& bytes, const char* what)
    {
        ::expectSameAsPlain(bytes, what);
        const auto taking = takingTable();
        const Outcome reference = plainTaking(bytes, *taking);
        detail::LegacyTableTesting::replace(cp949(), taking);
        ::expectSameAsPlain(bytes, what, cp949(), &reference);
        detail::LegacyTableTesting::replace(cp949(), nullptr);
    }

    // CP949's table as a converter that takes any byte after a lead byte makes it.
    static std::shared_ptr<const detail::LegacyTable> takingTable()
    {
        const auto real = detail::LegacyTable::forCodepage(cp949());
        if (!real) {
            throw std::runtime_error("CP949 takes the fast path on every platform");
        }
        return detail::LegacyTableTesting::takingAnyByteAfterLead(*real);
    }

    // What the plain path gives for bytes decoded by taking.
    static Outcome plainTaking(const std::string& bytes, const detail::LegacyTable& taking)
    {
        std::u16string decoded;
        std::vector<char16_t> out(2 * bytes.size() + 2);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        for (std::size_t i = 0; i < bytes.size();) {
            char16_t* end = out.data();
            i += taking.decodeAt(data, i, i + 1 < bytes.size() ? data[i + 1] : -1, end);
            decoded.append(out.data(), end);
        }
        return tallyWith(test::encodeLog(decoded, LogEncoding::Utf16LE), kPlain);
    }
};

TEST_F(SwallowedSeparators, StrayLeadBytesBeforeSeparators)
{
    const std::string lead = "\xB0";
    const std::string hangul = test::cp949(u"했습니다"); // lead bytes all: an even run
    const std::string rose = test::cp949(u"[미나] 'Rose 5개' 기증 했습니다");
    const std::string longRun = test::cp949(std::u16string(40, u'가')); // longer than a cut looks back
    const struct {
        const char* label;
        std::string line;
    } cases[] = {
        { "LF", rose + lead + "\n" },
        { "CR LF", rose + lead + "\r\n" },
        { "CR", rose + lead + "\r" },
        { "LF after Hangul, odd run", hangul + lead + "\n" },
        { "LF after Hangul, even run", hangul + "\n" },
        { "LF after two stray lead bytes", hangul + lead + lead + "\r\n" },
        { "LF after a long odd run", longRun + lead + "\n" },
        { "LF after a long even run", longRun + "\n" },
        { "in a name, a space", test::cp949(u"[미나") + lead + test::cp949(u" K] 'Rose 5개' 기증 했습니다\r\n") },
        { "in a name, a line end", test::cp949(u"[미나") + lead + test::cp949(u"\n] 'Rose 5개' 기증 했습니다\r\n") },
        { "in a name, before the bracket",
            test::cp949(u"[미나") + lead + test::cp949(u"] 'Rose 5개' 기증 했습니다\n") },
        { "in a donation, a space", test::cp949(u"[미나] 'Rose") + lead + test::cp949(u" 5개' 기증 했습니다\n") },
        { "in a donation, an apostrophe",
            test::cp949(u"[미나] 'Rose 5개") + lead + test::cp949(u"' 기증 했습니다' 3개'\n") },
        { "in a donation, the line end",
            test::cp949(u"[미나] 'Rose 5개' 기증 했습니다") + lead + test::cp949(u"\n'Rose 2개' 기증 했습니다\n") },
        { "a donation's opening apostrophe",
            test::cp949(u"[미나] 기증 했습니다 ") + lead + "'" + lead + test::cp949(u"'Rose 7개' \n") },
        { "in the phrase", test::cp949(u"[미나] 'Rose 5개' 기증") + lead + test::cp949(u" 했습니다\n") },
    };
    for (const auto& swallow : cases) {
        SCOPED_TRACE(swallow.label);
        // The line at every offset from the cuts of the smaller blocks, among donations that
        // count; and once at the very end of the log.
        std::string bytes;
        for (int k = 0; k < 24; ++k) {
            bytes += std::string(static_cast<std::size_t>(k), 'a') + "\n" + swallow.line
                + test::cp949(u"[하나] 'Rose 1개' 기증 했습니다\r\n");
        }
        expectSameAsPlain(bytes, "at every offset");
        expectSameAsPlain(bytes + rose + lead, "a lead byte last");
        expectSameAsPlain(bytes + swallow.line, "the line last");
        if (HasFailure()) {
            return;
        }
    }
}

// Generated logs with stray lead bytes put before separators at random.
TEST_F(SwallowedSeparators, GeneratedLogs)
{
    std::mt19937 random(949);
    for (int round = 0; round < 40; ++round) {
        std::string bytes = cp949().encode(randomLog(random, 40));
        for (std::size_t i = bytes.size(); i > 0; --i) {
            const char c = bytes[i - 1];
            if ((c == '\n' || c == '\r' || c == ' ' || c == '\'') && std::uniform_int_distribution(0, 5)(random) == 0) {
                bytes.insert(i - 1, 1, std::uniform_int_distribution(0, 3)(random) == 0 ? '\x81' : '\xB0');
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        expectSameAsPlain(bytes, "generated");
        if (HasFailure()) {
            return;
        }
    }
}

// The logs that stress the search for the phrase, as they are and with a stray lead byte before
// some of their separators: the line ends the search takes from its masks and those it walks to,
// and the lines of a donation and of the name before it.
TEST_F(SwallowedSeparators, LogsThatStressTheSearchForThePhrase)
{
    for (const std::u16string& log : logsThatStressTheSearch()) {
        std::string bytes = cp949().encode(log);
        expectSameAsPlain(bytes, "search");
        int separators = 0;
        for (std::size_t i = bytes.size(); i > 0; --i) {
            const char c = bytes[i - 1];
            if ((c == '\n' || c == '\r' || c == ' ' || c == '\'') && ++separators % 5 == 0) {
                bytes.insert(i - 1, 1, '\xB0');
            }
        }
        expectSameAsPlain(bytes, "search, stray lead bytes");
    }
}

// A file tallied by the search is read again from its start for the order of its names, in reads
// of 256 KiB cut after a line end. A line end swallowed by a stray lead byte must not be such a
// cut: the line it joins sets the first name met here, and another name follows the cut.
TEST_F(SwallowedSeparators, ALineEndSwallowedWhereNamesAreReadInOrder)
{
    constexpr std::size_t kNameRead = 256 * 1024;
    const std::string chat = "just chat\r\n";
    std::string bytes;
    while (bytes.size() + chat.size() < kNameRead - 40) {
        bytes += chat;
    }
    bytes += std::string(kNameRead - 20 - bytes.size(), 'a') + "\r\n[Amy] x\xB0\n[Bob] chat across the read\r\n";
    bytes += test::cp949(u"[Bob] 'Rose 1개' 기증 했습니다\r\n[Amy] 'Rose 2개' 기증 했습니다\r\n");
    expectSameAsPlain(bytes, "a swallowed line end before the read's end");
}

// Where the converter swallows a separator after a stray lead byte, big files too: ranges of
// their full size, whose cuts must not fall after a swallowed line end. Lines whose meaning
// changes with such a pair, also where one crosses from one range to the next, must still give
// what the plain path gives. With the platform's table, and with one that swallows.
TEST_F(SwallowedSeparators, StrayLeadBytesInABigFile)
{
    const std::string line = test::cp949(u"[미나] 'Rose 5개' 기증 했습니다\r\n");
    std::string big;
    while (big.size() < (9u << 20)) {
        big += line;
    }
    // A line that starts a little before 4 MiB, and Hangul long enough to reach past it from there.
    const std::size_t pieceLine = ((4u << 20) / line.size() - 2) * line.size();
    const std::u16string hangul(60, u'가');
    const struct {
        const char* label;
        std::size_t at;
        std::u16string before; // a stray lead byte goes between the two
        std::u16string after;
    } strays[] = {
        { "none", 0, u"", u"" },
        { "before a line end, near 4 MiB", pieceLine, u"[하나] 'Rose 7개' 기증 했습니다", u"\n" },
        // Hangul across 4 MiB, cut once between the bytes of a character and once between two.
        { "before a space, after Hangul across 4 MiB", pieceLine, u"[하나] '" + hangul, u" 7개' 기증 했습니다\r\n" },
        { "the same, one byte on", pieceLine, u"[하나] 'x" + hangul, u" 7개' 기증 했습니다\r\n" },
        { "before an apostrophe, near the end", big.size() - line.size(), u"[하나] 'Rose 7개", u"' 기증 했습니다\r\n" },
    };
    static const test::TempDir dir;
    for (const auto& stray : strays) {
        SCOPED_TRACE(stray.label);
        std::string bytes = big;
        if (!stray.before.empty()) {
            bytes.insert(stray.at, test::cp949(stray.before) + "\xB0" + test::cp949(stray.after));
        }
        test::writeBytes(dir / "big.txt", bytes);
        const auto taking = takingTable();
        for (const bool swallows : { false, true }) {
            SCOPED_TRACE(swallows ? "a table that swallows" : "the platform's table");
            const Outcome plain = swallows ? plainTaking(bytes, *taking) : tallyWith(bytes, kPlain);
            detail::LegacyTableTesting::replace(cp949(), swallows ? taking : nullptr);
            EXPECT_PRED_FORMAT2(sameOutcome, tallyWith(bytes, fastOptions(0, 2), dir / "big.txt"), plain) << "read";
            EXPECT_PRED_FORMAT2(sameOutcome, tallyWith(bytes, fastOptions(0, 2)), plain) << "memory";
            detail::LegacyTableTesting::replace(cp949(), nullptr);
        }
    }
}

// A log that another program changes while it is tallied. The rule for every path and thread
// count: a regular file is the log it was when it was opened. What is added to it meanwhile is not
// read; when what it held changes (cut short, rewritten in place, emptied and filled anew), the run
// ends in "The log changed while it was read", never in a tally of both versions. Where the change
// comes after a path has read all it needs, that path gives what the log held before it; one
// thread and the plain path read on after the change and must find it. (POSIX alone: Windows lets
// no other program write to a log while it is read.) The change is made at the first echo line.
TEST(FastPath, ALogThatChangesWhileRead)
{
    if (test::kWindows) {
        GTEST_SKIP() << "Windows refuses writers while the log is open";
    }
    static const Codepage cp949 = Codepage::fromSetting("949");
    static const test::TempDir dir;
    const std::filesystem::path file = dir / "changing.txt";
    using Change = std::function<void()>;
    const auto tallyChanging = [&](const std::string& bytes, const TallyOptions& options, const Change& change) {
        test::writeBytes(file, bytes);
        // Written well before, as a log mostly is: a change made within the clock's step of the
        // write could not be told by the time alone.
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
        Outcome outcome;
        const EchoHandler echo = [&](std::u16string_view line) {
            if (outcome.echoes.empty()) {
                change();
            }
            outcome.echoes.emplace_back(line);
        };
        try {
            outcome.report = buildReportLines(tallyLogFile(file, cp949, echo, options));
        } catch (const Error& error) {
            outcome.error = error.message();
            outcome.errorLine = error.line().value_or(0);
        }
        return outcome;
    };
    const std::u16string changed = u"The log changed while it was read: \"" + pathText(file) + u"\"";

    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round) {
        // Random lines, and lines whose amounts all parse, so that the run reads on to the change.
        const bool allParse = round % 2 == 0;
        const std::u16string log = u"[미나] 'Rose 1개' 기증 했습니다\r\n"
            + (allParse ? test::generatedDonationLog(150) : randomLog(random, 300));
        for (const LogEncoding encoding :
            { LogEncoding::Legacy, LogEncoding::Utf8, LogEncoding::Utf16LE, LogEncoding::Utf16BE }) {
            const std::string bytes = test::encodeLog(log, encoding);
            const std::size_t cut = std::uniform_int_distribution<std::size_t>(2000, bytes.size() - 1)(random);
            // The first name spelt otherwise, in as many bytes; and another log, longer.
            std::u16string otherName = log;
            otherName.replace(1, 2, u"하나");
            const std::string sameSize = test::encodeLog(otherName, encoding);
            const std::string longer
                = test::encodeLog(u"[준호] 'Potion 2개' 기증 했습니다\r\n" + test::generatedDonationLog(200), encoding);
            const struct {
                const char* label;
                Change change;
                bool changes; // else the log reads as it was
            } changes[] = {
                { "cut short", [&] { std::filesystem::resize_file(file, cut); }, true },
                { "grown",
                    [&] {
                        std::ofstream(file, std::ios::binary | std::ios::app)
                            << test::cp949(u"[하나] 'Rose 9개' 기증 했습니다\r\n");
                    },
                    false },
                { "rewritten in place, as long", [&] { test::writeBytes(file, sameSize); }, true },
                { "emptied and filled anew, longer", [&] { test::writeBytes(file, longer); }, true },
                { "renamed, another in its place",
                    [&] {
                        std::filesystem::rename(file, dir / "renamed.txt");
                        test::writeBytes(file, longer);
                    },
                    false },
            };
            const Outcome before = tallyWith(bytes, kPlain);
            for (const auto& change : changes) {
                SCOPED_TRACE(testing::Message() << "round " << round << ", encoding " << static_cast<int>(encoding)
                                                << ", " << change.label << ", cut to " << cut);
                TallyOptions plainOptions = kPlain;
                plainOptions.tuning.readBytes = 61;
                const struct {
                    const char* label;
                    TallyOptions options;
                    bool readsOn; // reads on after the first echo line, and so must find the change
                } paths[] = {
                    { "plain", plainOptions, true },
                    { "ranges of 61, 1 thread", fastOptions(61, 1), true },
                    { "ranges of 1000, 1 thread", fastOptions(1000, 1), true },
                    { "ranges of 61, 2 threads", fastOptions(61, 2), false },
                    { "ranges of 1000, 2 threads", fastOptions(1000, 2), false },
                };
                for (const auto& path : paths) {
                    SCOPED_TRACE(path.label);
                    const Outcome got = tallyChanging(bytes, path.options, change.change);
                    if (!change.changes) {
                        EXPECT_PRED_FORMAT2(sameOutcome, got, before);
                    } else if (path.readsOn && allParse) {
                        EXPECT_EQ(got.error, changed);
                    } else if (got.error != changed) {
                        // Read whole before the change, or ended by its own error or NUL first.
                        EXPECT_PRED_FORMAT2(sameOutcome, got, before);
                    }
                    EXPECT_TRUE(got.error != changed || got.report.empty());
                }
            }
        }
    }
}
