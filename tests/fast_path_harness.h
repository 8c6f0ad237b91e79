#pragma once

// The differential harness of the fast path: a log tallied by the fast path, from every source and
// with every size and thread count, must give what the plain path gives, byte for byte. The tests
// that use it are in fast_path_test.cpp.

#include "tally/codepage.h"
#include "tally/engine/log_tally.h"
#include "tally/io/byte_source.h"
#include "tally/rules/log_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// What a run gave: its echo lines, its report's lines, its error with the line it names, and, for
// a run that lists them and ends without an error, its donations.
struct Outcome {
    std::vector<std::u16string> echoes;
    std::vector<std::u16string> report;
    std::u16string error;
    std::uint64_t errorLine = 0;
    // "log L, line N: NAME>>ITEM AMOUNT", the name and item as the final table spells the row and
    // column the donation went to.
    std::vector<std::u16string> donations;
    // The log a plain outcome came from, kept so that a mismatch can name the log line of an echo
    // line. Not part of the comparison.
    std::string log;
    const tally::Codepage* codepage = nullptr;

    bool operator==(const Outcome& other) const
    {
        return echoes == other.echoes && report == other.report && error == other.error && errorLine == other.errorLine
            && donations == other.donations;
    }
};

void PrintTo(const Outcome& outcome, std::ostream* out);

// Compares a fast outcome with the plain one and, where they part, says where: the first echo
// line that differs (with the log line that made it), the error, and the first report cell.
testing::AssertionResult sameOutcome(
    const char* fastExpression, const char* plainExpression, const Outcome& fast, const Outcome& plain);

// Every size of the fast path at once, so that lines cross reads, blocks and ranges alike.
tally::TallyOptions fastOptions(std::size_t size, unsigned threads);
// The plain path, the reference.
tally::TallyOptions plainOptions();
extern const tally::TallyOptions kPlain;

// The options of a run that lists its donations (TallyOptions::onDonation), which the outcome then
// holds; and an outcome without them, to compare with a run that does not list them.
tally::TallyOptions listing(tally::TallyOptions options);
Outcome unlisted(Outcome outcome);

// Collects the donations a run lists, for its outcome.
class DonationList {
public:
    // The options with the list's own handler, where they list donations.
    tally::TallyOptions attach(tally::TallyOptions options);
    // Puts the donations in the outcome, named by the final table. Only for a run that succeeds: one
    // that fails writes no detail, so what it listed before its error is not compared.
    void fill(Outcome& outcome, const tally::TallyTable& table) const;

private:
    std::vector<tally::Donation> m_donations;
};

// A log whose reads fail once failAfter bytes have been handed out, a few at a time.
class FailingSource : public tally::ByteSource {
public:
    FailingSource(std::string_view bytes, std::size_t failAfter, std::size_t chunk);
    std::size_t read(std::span<char> buffer) override;

private:
    tally::MemorySource m_read;
};

const tally::Codepage& cp949();

// From memory the blocks are read one after another; from a file, the workers read ranges.
Outcome tallyWith(std::string_view bytes, const tally::TallyOptions& options, const std::filesystem::path& file = {},
    tally::ByteSource* source = nullptr, const tally::Codepage& codepage = cp949());

// Lines built from the pieces that matter to the rules, in every order, with some noise.
std::u16string randomLog(std::mt19937& random, int lines, std::span<const std::u16string> ownPieces = {});

// Flips, inserts and deletes a few bytes after the mark: stray lead bytes, broken sequences, NULs.
std::string mutate(std::string bytes, std::mt19937& random, std::size_t keep);

// Tallies bytes through the fast path from memory and from a file read into buffers, with
// several block sizes and thread counts, with UTF-8 echo lines and quietly, and expects each to give
// what the plain path gives. reference: what the plain path gives, where the test knows it otherwise.
void expectSameAsPlain(const std::string& bytes, const char* what, const tally::Codepage& codepage = cp949(),
    const Outcome* reference = nullptr);

// The kinds of log: every legacy code page the fast path serves, each with text of its own script
// so that its lead and second bytes meet the bytes the rules look for, and the encodings with a
// mark. Only CP949 can hold the donation phrase: in the others, the fast path must find no
// donation where the plain path finds none, and the same names and errors.
struct LogKind {
    const char* label;
    tally::LogEncoding encoding;
    tally::Codepage codepage; // what a log without a mark is read with
    std::vector<std::u16string> ownPieces;
    // The code pages that cannot hold the donation phrase have less to compare, and take every
    // fourth round of the longer tests, which keeps those within their time under Wine.
    int roundsApart = 1;

    std::string encode(std::u16string_view log) const;
};

const std::vector<LogKind>& logKinds();

} // namespace test
