// The pieces of a tally, timed on a log built in memory: the fast and the plain path in every
// encoding, and the line rules on their own. Whole runs of the command line are timed by
// bench/compare.py.

#include "tally/codepage.h"
#include "tally/engine/log_tally.h"
#include "tally/rules/donation_line.h"
#include "tally/tally_run.h"
#include "tally/testing/whole_log.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using tally::Codepage;

// About 10% donations, the rest bracketed chat, as in a guild's log.
std::u16string sampleLog(std::size_t lines)
{
    const std::u16string names[] = {u"미나", u"준호", u"하나", u"김서연", u"이도윤12", u"박지우", u"Mina_K", u"최하준"};
    const std::u16string items[] = {u"장미", u"황금별", u"Rose", u"Gold Star", u"케이크", u"하트"};
    const std::u16string chat[] = {u"안녕하세요!", u"오늘 던전 가실 분?", u"ㅋㅋㅋㅋ", u"감사합니다~", u"길드 모임은 토요일 9시입니다"};
    // The fixed seed makes the sequence the same on each call, so the fast and the plain path are
    // timed on the same log.
    std::mt19937 random(1);
    std::u16string log;
    for (std::size_t k = 0; k < lines; ++k) {
        log += u"21:0" + std::u16string(1, u'0' + static_cast<char16_t>(k % 10)) + u" [" + names[random() % 8] + u"] ";
        if (random() % 10 == 0) {
            log += u"'" + items[random() % 6] + u" 1,200개' 기증 했습니다";
        } else {
            log += chat[random() % 5];
        }
        log += u"\r\n";
    }
    return log;
}

// Encoding 0 is code page 949 without a mark, 1 is UTF-8 behind its three-byte mark, and any other
// value is UTF-16LE behind FF FE.
std::string encoded(std::u16string_view text, int encoding)
{
    std::string bytes;
    switch (encoding) {
    case 0:
        return Codepage::fromSetting("949").encode(text);
    case 1:
        return "\xEF\xBB\xBF" + Codepage::fromSetting("UTF-8").encode(text);
    default:
        bytes = "\xFF\xFE";
        for (const char16_t c : text) {
            // Low byte first, as the mark announces: U+BBF8 becomes F8 BB. A surrogate pair would
            // pass through as its two units.
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        return bytes;
    }
}

void tallyLog(benchmark::State& state, bool plain)
{
    // Built before the loop, so that generating and encoding the 200,000 lines is not timed.
    const std::string bytes = encoded(sampleLog(200000), static_cast<int>(state.range(0)));
    const Codepage codepage = Codepage::fromSetting("949");
    std::size_t echoes = 0;
    for (auto _ : state) {
        tally::TallyOptions options;
        options.tuning.plainPath = plain;
        options.threads = static_cast<unsigned>(state.range(1));
        const tally::TallyTable table
            = tally::tallyLogBytes(bytes, codepage, [&](std::u16string_view) { ++echoes; }, options);
        benchmark::DoNotOptimize(table.names().size());
    }
    // Counts encoded bytes, so the rates of two encodings differ even when the same lines take the
    // same time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(state.range(0) == 0 ? "CP949" : state.range(0) == 1 ? "UTF-8" : "UTF-16LE");
}

void BM_FastPath(benchmark::State& state) { tallyLog(state, false); }
void BM_PlainPath(benchmark::State& state) { tallyLog(state, true); }

// Three encodings by one or two threads give six runs. Real time is measured because the CPU time
// of the calling thread would miss work done on another.
BENCHMARK(BM_FastPath)->ArgsProduct({{0, 1, 2}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPath)->ArgsProduct({{0, 1, 2}, {1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineRules(benchmark::State& state)
{
    // The line must stay a donation, since the result of donationStep is dereferenced without a
    // test. Its item holds a space itself, besides the one before the amount.
    const std::u16string line = u"21:04 [미나] 'Gold Star 1,200개' 기증 했습니다";
    for (auto _ : state) {
        const tally::BracketStep bracket = tally::bracketStep(line);
        const auto donation = tally::donationStep(bracket.rest);
        const tally::DonationParts parts = tally::splitDonationText(*donation);
        benchmark::DoNotOptimize(tally::parseAmount(parts.amountText));
    }
}
BENCHMARK(BM_LineRules);

} // namespace
