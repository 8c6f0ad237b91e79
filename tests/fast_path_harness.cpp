// The differential harness of the fast path (fast_path_harness.h).

#include "fast_path_harness.h"

#include "tally/error.h"
#include "tally/plain/line_tally.h"
#include "tally/plain/log_reader.h"
#include "tally/table/current_name.h"
#include "tally/table/tally_table.h"
#include "tally/testing/log_lines.h"
#include "tally/testing/report_lines.h"
#include "tally/testing/whole_log.h"
#include "tally/text.h"

#include "test_support.h"

#include <algorithm>
#include <iterator>
#include <tuple>

using namespace tally;

namespace test {
namespace {
// Lets PrintTo below stream UTF-16 text, for which the standard library has no operator to a
// narrow stream.
std::ostream& operator<<(std::ostream& out, const std::u16string& text) { return out << toUtf8(text); }

// The number of the log line that made each echo line, found by going through the log's lines
// with the rules again; as far as the log can be read.
std::vector<std::uint64_t> echoLogLines(const Outcome& outcome)
{
    std::vector<std::uint64_t> lines;
    // tallyWith keeps the log and code page for plain-path runs alone. Without them there is
    // nothing to replay, and the message goes without log line numbers.
    if (outcome.codepage == nullptr) {
        return lines;
    }
    TallyTable table;
    CurrentName current;
    std::uint64_t lineNumber = 0;
    // One number is pushed for each echo, so the number at an index belongs to the echo line at
    // that index, even if one log line makes several.
    const EchoHandler echo = [&](std::u16string_view) { lines.push_back(lineNumber); };
    LineTally tally(table, current, echo);
    try {
        splitLogBytes(outcome.log, *outcome.codepage, [&](std::uint64_t number, std::u16string_view line) {
            // Set before handleLine, since the echo handler reads it during that call.
            lineNumber = number;
            tally.handleLine(line);
        });
    } catch (const Error&) {
        // The lines before the error have made their echo lines.
    }
    return lines;
}

// The fields of a report line: each ends with ","; a quoted one doubles its quotes.
std::vector<std::u16string> reportFields(std::u16string_view line)
{
    // For example, "a""b",5, gives the fields a"b and 5: the outer quotes go, the doubled one
    // becomes one, and each comma outside quotes closes a field.
    std::vector<std::u16string> fields;
    std::u16string field;
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char16_t unit = line[at];
        // Has to be tested before the plain quote case, which would otherwise take the first of
        // two doubled quotes for the end of the quoted part.
        if (quoted && unit == u'"' && at + 1 < line.size() && line[at + 1] == u'"') {
            field += unit;
            ++at;
        } else if (unit == u'"') {
            quoted = !quoted;
        } else if (unit == u',' && !quoted) {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += unit;
        }
    }
    // A line that ends with its comma has nothing pending here, so no empty field is added after
    // the last one. Text without a closing comma still counts as a field.
    if (!field.empty()) {
        fields.push_back(std::move(field));
    }
    return fields;
}

// The first report line or cell where the two reports part, as "the report's ...: fast X, plain Y".
std::string firstReportDifference(const std::vector<std::u16string>& fast, const std::vector<std::u16string>& plain)
{
    // A missing field reads as nothing, without quotes, and so differs from an empty cell, which
    // reads as a pair of quotes.
    const auto text = [](const std::vector<std::u16string>& fields, std::size_t at) {
        return at < fields.size() ? "\"" + toUtf8(fields[at]) + "\"" : std::string("nothing");
    };
    // The plain report's first line supplies the item names for the message about a cell.
    const std::vector<std::u16string> header = plain.empty() ? std::vector<std::u16string>() : reportFields(plain[0]);
    for (std::size_t line = 0; line < std::max(fast.size(), plain.size()); ++line) {
        // One report has ended while the other goes on. All lines before this one had the same
        // fields, so the surplus line is the first difference.
        if (line >= fast.size() || line >= plain.size()) {
            return "report line " + std::to_string(line + 1) + ": fast "
                + (line < fast.size() ? "[" + toUtf8(fast[line]) + "]" : "none") + ", plain "
                + (line < plain.size() ? "[" + toUtf8(plain[line]) + "]" : "none");
        }
        const std::vector<std::u16string> fastFields = reportFields(fast[line]);
        const std::vector<std::u16string> plainFields = reportFields(plain[line]);
        for (std::size_t column = 0; column < std::max(fastFields.size(), plainFields.size()); ++column) {
            if (text(fastFields, column) == text(plainFields, column)) {
                continue;
            }
            // The first line holds the headings and the first column the names, so a difference in
            // either is described by position; other cells are described by name and item.
            if (line == 0) {
                return "report header, column " + std::to_string(column + 1) + ": fast " + text(fastFields, column)
                    + ", plain " + text(plainFields, column);
            }
            if (column == 0) {
                return "report line " + std::to_string(line + 1) + ", the name: fast " + text(fastFields, 0)
                    + ", plain " + text(plainFields, 0);
            }
            return "report cell of name " + text(plainFields, 0) + ", item " + text(header, column) + ": fast "
                + text(fastFields, column) + ", plain " + text(plainFields, column);
        }
    }
    return {};
}

// Adds the first echo line where fastEchoes (in UTF-8) parts from the plain outcome's, with the log
// line that made it; false when they do not part.
bool describeFirstEchoDifference(
    testing::AssertionResult& result, const std::vector<std::string>& fastEchoes, const Outcome& plain)
{
    // Ends as the number of leading echo lines that agree, which is also the index of the first
    // that does not.
    std::size_t at = 0;
    while (at < fastEchoes.size() && at < plain.echoes.size() && fastEchoes[at] == toUtf8(plain.echoes[at])) {
        ++at;
    }
    if (at == fastEchoes.size() && at == plain.echoes.size()) {
        return false;
    }
    result << "\n  echo line " << at + 1 << " (of " << fastEchoes.size() << " fast, " << plain.echoes.size()
           << " plain)";
    // Replays the whole plain log, so it is done only once a difference has been found.
    const std::vector<std::uint64_t> logLines = echoLogLines(plain);
    // If the plain run has an echo line here, its log line is known. If the fast run has one too
    // many, the message names the line before: with three plain echoes and four fast ones, the
    // index is 3 and the log line is that of the third echo.
    if (at < logLines.size()) {
        result << ", from log line " << logLines[at];
    } else if (at > 0 && at - 1 < logLines.size()) {
        result << ", after log line " << logLines[at - 1];
    }
    result << "\n    fast:  " << (at < fastEchoes.size() ? "[" + fastEchoes[at] + "]" : "none")
           << "\n    plain: " << (at < plain.echoes.size() ? "[" + toUtf8(plain.echoes[at]) + "]" : "none");
    return true;
}

// Compares the echo lines a UTF-8 run wrote, each ended by "\n", with the plain outcome's.
testing::AssertionResult sameUtf8Echoes(
    const char* fastText, const char* plainText, const std::string& utf8, const Outcome& plain)
{
    std::vector<std::string> fastEchoes;
    std::size_t start = 0;
    while (start < utf8.size()) {
        const std::size_t end = utf8.find('\n', start);
        // The last echo line too must end in "\n". The added words make an unended one differ from
        // the plain echo, so that it is reported and not passed over.
        if (end == std::string::npos) {
            fastEchoes.push_back(utf8.substr(start) + " (no line end)");
            break;
        }
        fastEchoes.push_back(utf8.substr(start, end - start));
        start = end + 1;
    }
    // Started as a failure because the description is streamed into it while comparing; it is
    // dropped if no difference turns up.
    testing::AssertionResult result = testing::AssertionFailure();
    result << fastText << " parts from the echo lines of " << plainText << ":";
    if (!describeFirstEchoDifference(result, fastEchoes, plain)) {
        return testing::AssertionSuccess();
    }
    return result;
}

} // namespace

// GoogleTest finds this by argument-dependent lookup when it prints an Outcome, so it has to stay
// in the namespace of that type.
void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << "\n  error at line " << outcome.errorLine << ": " << outcome.error << "\n  echoes:";
    for (const auto& echo : outcome.echoes) {
        *out << " [" << echo << "]";
    }
    *out << "\n  report:";
    for (const auto& line : outcome.report) {
        *out << " [" << line << "]";
    }
    *out << "\n  donations:";
    for (const auto& donation : outcome.donations) {
        *out << " [" << donation << "]";
    }
}

// Has the form EXPECT_PRED_FORMAT2 calls: the source text of both arguments, then their values.
// For each of echoes, error, report and donations it tells only the first difference, as printing
// two whole outcomes would bury it.
testing::AssertionResult sameOutcome(
    const char* fastText, const char* plainText, const Outcome& fast, const Outcome& plain)
{
    if (fast == plain) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult result = testing::AssertionFailure();
    result << fastText << " parts from " << plainText << ":";
    std::vector<std::string> fastEchoes;
    // Turned into UTF-8 so that one function describes differences for both kinds of echo run.
    std::transform(fast.echoes.begin(), fast.echoes.end(), std::back_inserter(fastEchoes),
        [](const std::u16string& echo) { return toUtf8(echo); });
    describeFirstEchoDifference(result, fastEchoes, plain);
    if (fast.error != plain.error || fast.errorLine != plain.errorLine) {
        result << "\n  error\n    fast:  line " << fast.errorLine << ": " << toUtf8(fast.error) << "\n    plain: line "
               << plain.errorLine << ": " << toUtf8(plain.error);
    }
    if (fast.report != plain.report) {
        result << "\n  " << firstReportDifference(fast.report, plain.report);
    }
    // Given both ends, mismatch stops at the end of the shorter list. If either iterator is short
    // of its end, the lists differ, in content or in length.
    const auto [fastDonation, plainDonation]
        = std::mismatch(fast.donations.begin(), fast.donations.end(), plain.donations.begin(), plain.donations.end());
    if (fastDonation != fast.donations.end() || plainDonation != plain.donations.end()) {
        const auto text = [](const auto& at, const std::vector<std::u16string>& all) {
            return at == all.end() ? std::string("none") : "[" + toUtf8(*at) + "]";
        };
        // Both iterators stand at the same offset, so the number counted from the fast list holds
        // for the plain one too.
        result << "\n  donation " << (fastDonation - fast.donations.begin()) + 1 << " (of " << fast.donations.size()
               << " fast, " << plain.donations.size() << " plain)\n    fast:  " << text(fastDonation, fast.donations)
               << "\n    plain: " << text(plainDonation, plain.donations);
    }
    return result;
}

// One size is used for reads, blocks and ranges alike, so that a small one makes their edges fall
// inside lines and characters.
TallyOptions fastOptions(std::size_t size, unsigned threads)
{
    TallyOptions options;
    options.threads = threads;
    TallyTuning& tuning = options.tuning;
    tuning.readBytes = tuning.memoryReadBytes = tuning.blockBytes = tuning.rangeBytes = size;
    // Lines longer than a block are read as they stream past.
    tuning.longLineUnits = size;
    tuning.smallLegacyLogBytes = 1;
    return options;
}

TallyOptions plainOptions()
{
    TallyOptions options;
    options.tuning.plainPath = true;
    return options;
}

// A const at namespace scope is local to its file unless declared extern. Its value is made by a
// call at program start, so initializers of globals in other files must not count on it.
extern const TallyOptions kPlain = plainOptions();

// The handler does nothing; that it is set is what matters. DonationList::attach sees it and puts
// its own recording handler in its place.
TallyOptions listing(TallyOptions options)
{
    options.onDonation = [](const Donation&) {};
    return options;
}

// Turns the outcome of a listing run into what the same run gives without listing, so that one
// plain run serves for both comparisons.
Outcome unlisted(Outcome outcome)
{
    outcome.donations.clear();
    return outcome;
}

// Options without a handler stay without one, so a run lists donations only if its caller asked.
// The new handler holds a pointer to this list, which must stay alive and in place until the run
// is over.
TallyOptions DonationList::attach(TallyOptions options)
{
    if (options.onDonation) {
        options.onDonation = [this](const Donation& donation) { m_donations.push_back(donation); };
    }
    return options;
}

void DonationList::fill(Outcome& outcome, const TallyTable& table) const
{
    for (const Donation& donation : m_donations) {
        const auto number = [](auto value) { return fromUtf8(std::to_string(value)); };
        outcome.donations.push_back(u"log " + number(donation.log) + u", line " + number(donation.line) + u": "
            + table.names().at(donation.row) + u">>" + table.items().at(donation.column) + u" "
            + number(donation.amount));
    }
}

// If failAfter is past the end, substr keeps all the bytes, and the failure comes after the last
// of them.
FailingSource::FailingSource(std::string_view bytes, std::size_t failAfter, std::size_t chunk)
    : m_read(bytes.substr(0, failAfter), chunk)
{
}

std::size_t FailingSource::read(std::span<char> buffer)
{
    const std::size_t size = m_read.read(buffer);
    // Where the data runs out an error is thrown instead of the zero that would mean a normal end.
    // Zero for an empty buffer is no end, and is passed on.
    if (size == 0 && !buffer.empty()) {
        throw Error(u"Cannot read file \"/logs/log.txt\". Input/output error");
    }
    return size;
}

const Codepage& cp949()
{
    // Made on first use and kept until the program ends, so an Outcome may hold a pointer to it.
    static const Codepage codepage = Codepage::fromSetting("949");
    return codepage;
}

// A source goes before a file, and a file before the bytes. On the plain path the bytes are also
// kept for finding log line numbers, so they must be the content of the source or file even when
// that is what is read.
Outcome tallyWith(std::string_view bytes, const TallyOptions& options, const std::filesystem::path& file,
    ByteSource* source, const Codepage& codepage)
{
    Outcome outcome;
    const EchoHandler echo = [&](std::u16string_view line) { outcome.echoes.emplace_back(line); };
    // Declared outside the try block because the handler attached to the options writes into it
    // throughout the run.
    DonationList donations;
    const TallyOptions listed = donations.attach(options);
    try {
        const TallyTable table = source ? tallyLogSource(*source, codepage, echo, listed)
            : file.empty()              ? tallyLogBytes(bytes, codepage, echo, listed)
                                        : tallyLogFile(file, codepage, echo, listed);
        outcome.report = buildReportLines(table);
        donations.fill(outcome, table);
    } catch (const Error& error) {
        outcome.error = error.message();
        outcome.errorLine = error.line().value_or(0);
    }
    if (options.tuning.plainPath) {
        outcome.log.assign(bytes);
        // Only a pointer is kept: the code page must outlive the outcome.
        outcome.codepage = &codepage;
    }
    return outcome;
}

// Each line is made of up to six random pieces, in one case of four followed by a whole donation,
// then a random line end. Pieces join freely, so brackets, quotes and phrases also meet in orders
// that no hand-made case has.
std::u16string randomLog(std::mt19937& random, int lines, std::span<const std::u16string> ownPieces)
{
    // An entry listed twice is picked twice as often: quotes, spaces and the phrase come up more,
    // and so more lines come near to being donations.
    static const std::u16string pieces[] = {
        u"[",
        u"]",
        u"'",
        u"'",
        u" ",
        u" ",
        u"기증 했습니다",
        u"기증 했습니다",
        u"기증",
        u" 했습니다",
        u"[미나]",
        u"[Mina]",
        u"[MINA]",
        u"[준호 K]",
        u"[]",
        u"'Rose 5개'",
        u"'장미 1,200개'",
        u"'Gold Star $1F개'",
        u"'x 3,0,0개'",
        u"'MINA 7개'",
        u"'rose -2개'",
        u"'Rose 1.5개'",
        u"안녕",
        u"ㅋㅋ",
        u"12:03",
        u"가",
        u"\uFFFD",
        u"\U0001F339",
        u"é",
        u"\u00A0",
        // Donations read from their bytes, and those that are not: an ASCII last character, two
        // characters or one of two units after the amount, no item, an amount too long to be read
        // so, signs and prefixes.
        u"'Rose 5'",
        u"'Rose 12개개'",
        u"' 5개'",
        u"'Rose 123456789012345678901234567개'",
        u"'Rose 5\U0001F339'",
        u"'장미 +0x1F개'",
        u"'장미 -$FFFFFFFF개'",
        u"'장미  7개'",
        u"'장미 7개 '",
    };
    static const std::u16string ends[] = { u"\r\n", u"\r\n", u"\r\n", u"\n", u"\r", u"\n\r", u"\r\r\n" };
    std::u16string log;
    for (int k = 0; k < lines; ++k) {
        const int count = std::uniform_int_distribution(0, 6)(random);
        for (int i = 0; i < count; ++i) {
            // One draw covers both lists: an index past the shared pieces goes on into the
            // caller's, each entry having the same chance.
            const std::size_t pick
                = std::uniform_int_distribution<std::size_t>(0, std::size(pieces) + ownPieces.size() - 1)(random);
            log += pick < std::size(pieces) ? pieces[pick] : ownPieces[pick - std::size(pieces)];
        }
        // Loose pieces seldom make a valid donation, so some are put in whole. There are only 31
        // names, from 가 on, so in a long log they repeat and add up in the same rows.
        if (std::uniform_int_distribution(0, 3)(random) == 0) {
            log += u"[" + std::u16string(1, u'가' + std::uniform_int_distribution(0, 30)(random)) + u"] '장미 "
                + std::u16string(1, u'0' + std::uniform_int_distribution(0, 9)(random)) + u"개' 기증 했습니다";
        }
        log += ends[std::uniform_int_distribution<std::size_t>(0, std::size(ends) - 1)(random)];
    }
    return log;
}

// Makes one to eight random edits, each replacing, inserting or erasing a byte. The first keep
// bytes are never changed, so a test can protect the start of the log.
std::string mutate(std::string bytes, std::mt19937& random, std::size_t keep)
{
    const int count = std::uniform_int_distribution(1, 8)(random);
    // The size is checked again before each edit because erasing shrinks the text. With no byte
    // left past keep, the range drawn from below would be empty, which the distribution does not
    // allow.
    for (int k = 0; k < count && bytes.size() > keep; ++k) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(keep, bytes.size() - 1)(random);
        const auto byte = static_cast<char>(std::uniform_int_distribution(0, 255)(random));
        switch (std::uniform_int_distribution(0, 2)(random)) {
        case 0:
            bytes[at] = byte;
            break;
        case 1:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), byte);
            break;
        default:
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    return bytes;
}

// Runs the log once on the plain path, or takes the reference, and holds the other ways of running
// it to that outcome: streamed plain runs, fast runs from memory and file, UTF-8 echo runs and
// quiet runs.
void expectSameAsPlain(const std::string& bytes, const char* what, const Codepage& codepage, const Outcome* reference)
{
    // One directory serves all calls, and each call overwrites the same log file, so calls must
    // not overlap.
    static const test::TempDir dir;
    const std::filesystem::path file = dir / "log.txt";
    test::writeBytes(file, bytes);
    // Each run is made twice: as it is, and listing every donation with its line (a detail), which
    // the fast path counts only then. (A reference given by the test may stand for another
    // platform's decoding, which the plain path here lacks, and lists no donations.)
    const Outcome listedPlain = reference ? *reference : tallyWith(bytes, listing(kPlain), {}, nullptr, codepage);
    const Outcome plain = unlisted(listedPlain);
    const std::vector<bool> listings = reference ? std::vector<bool> { false } : std::vector<bool> { false, true };
    // The expected outcome has to match the run: donations are in it only when the run lists them.
    const auto expected = [&](bool listed) { return listed ? listedPlain : plain; };
    const auto options = [](bool listed, TallyOptions options) { return listed ? listing(options) : options; };
    // The plain path too reads a line longer than its limit as it streams past.
    for (const std::size_t longLine : reference ? std::vector<std::size_t> {} : std::vector<std::size_t> { 1, 16 }) {
        TallyOptions streamed = listing(kPlain);
        // Seven bytes cannot hold the Korean phrase of randomLog, which takes 13 in CP949, so it
        // always arrives over several reads.
        streamed.tuning.readBytes = 7;
        streamed.tuning.longLineUnits = longLine;
        EXPECT_PRED_FORMAT2(sameOutcome, tallyWith(bytes, streamed, {}, nullptr, codepage), listedPlain)
            << what << ", plain path, lines of more than " << longLine << " units read as they stream past";
    }
    enum class Source { Memory, ReadFile };
    for (const Source source : { Source::Memory, Source::ReadFile }) {
        // A whole donation from randomLog, such as the one for 가, takes 31 bytes in CP949 with
        // "\r\n". A block of 16 cannot hold it, 61 is one byte short of two, and 1000 holds many.
        for (const std::size_t blockSize :
            { std::size_t { 0 }, std::size_t { 16 }, std::size_t { 61 }, std::size_t { 1000 } }) {
            for (const unsigned threads : { 1u, 3u }) {
                for (const bool listed : listings) {
                    // An empty path makes tallyWith read the bytes from memory.
                    const Outcome fast = tallyWith(bytes, options(listed, fastOptions(blockSize, threads)),
                        source == Source::Memory ? std::filesystem::path() : file, nullptr, codepage);
                    EXPECT_PRED_FORMAT2(sameOutcome, fast, expected(listed))
                        << what << (source == Source::Memory ? ", memory" : ", file read") << ", blocks and ranges of "
                        << blockSize << ", " << threads << " threads" << (listed ? ", donations listed" : "");
                    // One fault tends to show at many sizes, and there are up to 32 runs in these
                    // loops. The first mismatch ends the whole check, the UTF-8 and quiet runs
                    // included.
                    if (fast != expected(listed)) {
                        return;
                    }
                }
            }
        }
    }

    // The command line takes its echo lines in UTF-8, converted on the workers.
    // Donations are then read from their bytes where they can be.
    for (const bool listed : listings) {
        Outcome utf8Expected = expected(listed);
        // With utf8Echo set, the UTF-16 handler must get nothing. The echo text is gathered in
        // utf8 and compared on its own below.
        utf8Expected.echoes.clear();
        for (const auto& [blockSize, threads, fromFile] :
            { std::tuple { std::size_t { 61 }, 3u, true }, std::tuple { std::size_t { 0 }, 1u, false } }) {
            std::string utf8;
            TallyOptions utf8Options = options(listed, fastOptions(blockSize, threads));
            // Appends whatever it is given, as one call may carry several lines. The text is cut
            // into lines only after the run, which also shows whether the calls came in order.
            utf8Options.utf8Echo = [&](std::string_view lines) { utf8 += lines; };
            EXPECT_PRED_FORMAT2(sameOutcome,
                tallyWith(bytes, utf8Options, fromFile ? file : std::filesystem::path(), nullptr, codepage),
                utf8Expected)
                << what << ", UTF-8 echo lines, blocks and ranges of " << blockSize << ", " << threads << " threads"
                << (listed ? ", donations listed" : "");
            EXPECT_PRED_FORMAT2(sameUtf8Echoes, utf8, plain)
                << what << ", UTF-8 echo lines, blocks and ranges of " << blockSize << ", " << threads << " threads";
        }
    }

    // A quiet run makes no echo lines at all, and still the same report and error.
    for (const bool listed : listings) {
        Outcome quietExpected = expected(listed);
        // Echo lines are checked on both ways out: the UTF-16 ones must stay empty, and the UTF-8
        // handler below fails the test if it is called.
        quietExpected.echoes.clear();
        TallyOptions quiet = options(listed, fastOptions(61, 3));
        quiet.echo = false;
        quiet.utf8Echo = [&](std::string_view) { ADD_FAILURE() << what << ": an echo line in a quiet run"; };
        EXPECT_PRED_FORMAT2(sameOutcome, tallyWith(bytes, quiet, file, nullptr, codepage), quietExpected)
            << what << ", quiet" << (listed ? ", donations listed" : "");
        // The same quiet options again, now on one thread and from memory.
        quiet.threads = 1;
        EXPECT_PRED_FORMAT2(sameOutcome, tallyWith(bytes, quiet, {}, nullptr, codepage), quietExpected)
            << what << ", quiet, memory" << (listed ? ", donations listed" : "");
    }
}

std::string LogKind::encode(std::u16string_view log) const
{
    // A code page writes "?" for what it lacks, so the Korean pieces of randomLog are lost in
    // CP1252, for one. The kinds' own pieces bring in characters that their code pages do have.
    return encoding == LogEncoding::Legacy ? codepage.encode(log) : test::encodeLog(log, encoding);
}

const std::vector<LogKind>& logKinds()
{
    static const std::vector<LogKind> kinds = [] {
        const auto legacy = [](const char* label, const char* setting, std::vector<std::u16string> pieces) {
            // Compared as a string_view, since == on two char pointers would compare addresses and
            // not text.
            const int apart = std::string_view(setting) == "949" ? 1 : 4;
            return LogKind { label, LogEncoding::Legacy, Codepage::fromSetting(setting), std::move(pieces), apart };
        };
        const auto marked = [](const char* label, LogEncoding encoding) {
            // CP949 is given because each kind carries a code page to run with; encode does not
            // use it for these.
            return LogKind { label, encoding, cp949(), {} };
        };
        return std::vector<LogKind> {
            legacy("CP949", "949", {}),
            // "[", backslash and "]" as second bytes: ゼ, ソ, ゾ, 表, 能; half-width kana alone.
            legacy("CP932", "932", { u"[ゼソゾ表]", u"'能力 3個'", u"暴", u"ｱｲｳ", u"バラ", u"寄付", u"\u2460" }),
            legacy("CP936", "936", { u"[玫瑰]", u"'花 3个'", u"捐赠了", u"中文", u"\u20AC", u"丂" }),
            // Backslash as a second byte: 許, 功, 蓋.
            legacy("CP950", "950", { u"[許功蓋]", u"'玫瑰 3個'", u"捐贈了", u"中文", u"\u20AC" }),
            legacy("CP1252", "1252", { u"[Zoë]", u"'Rosé 3'", u"\u20AC", u"\u2019", u"ÿ" }),
            marked("UTF-8", LogEncoding::Utf8),
            marked("UTF-16LE", LogEncoding::Utf16LE),
            marked("UTF-16BE", LogEncoding::Utf16BE),
        };
    }();
    return kinds;
}

} // namespace test
