// The whole run from a log's bytes to the report's bytes, in code page 949. A tally::Error is the
// run refusing the log, which is allowed; any other exception, crash or hang is a finding. The
// fast path must give what the plain path, which decodes every line, gives: a difference is a
// wrong report or a wrong error that nothing else would notice.

#include "tally/codepage.h"
#include "tally/engine/log_tally.h"
#include "tally/error.h"
#include "tally/table/report_file.h"
#include "tally/table/tally_table.h"
#include "tally/tally_run.h"
#include "tally/testing/report_lines.h"
#include "tally/testing/whole_log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

struct Outcome {
    std::vector<std::u16string> echoes;
    std::string report;
    std::u16string error;
    std::uint64_t errorLine = 0;

    bool operator==(const Outcome&) const = default;
};

Outcome tallyWith(std::string_view bytes, const tally::TallyOptions& options)
{
    static const tally::Codepage codepage = tally::Codepage::fromSetting("949");
    Outcome outcome;
    try {
        const tally::TallyTable table = tally::tallyLogBytes(
            bytes, codepage,
            [&](std::u16string_view line) {
                if (line.find(u">>") == std::u16string_view::npos) {
                    fail("an echo line without \">>\"");
                }
                outcome.echoes.emplace_back(line);
            },
            options);
        const std::vector<std::u16string> lines
            = tally::buildReportLines(table, tally::ReportFields::Guarded, tally::reportEncoder(codepage));
        if (lines.empty() || !lines.front().starts_with(u"NICK,") || !lines.front().ends_with(u"SUM,")) {
            fail("the report has no header");
        }
        if (lines.size() > table.names().size() + 1 || table.items().size() > outcome.echoes.size()) {
            fail("more report lines or items than names or donations");
        }
        outcome.report = tally::encodeReport(lines, codepage);
        if (!outcome.report.ends_with("\r\n")) {
            fail("the report does not end in CR LF");
        }
    } catch (const tally::Error& error) {
        if (error.message().empty()) {
            fail("an error without a message");
        }
        if (!error.line() || *error.line() == 0) {
            fail("an error from a log's line that does not say which line");
        }
        outcome.error = error.message();
        outcome.errorLine = *error.line();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The whole input is the log, so the size picks the fast path's blocks (0: its default) and
    // threads; mutations change the size often, so every choice meets every kind of log.
    tally::TallyOptions fast;
    fast.tuning.readBytes = fast.tuning.blockBytes = fast.tuning.rangeBytes = size % 65;
    fast.threads = 1 + static_cast<unsigned>(size / 65 % 3);
    tally::TallyOptions plain;
    plain.tuning.plainPath = true;
    if (tallyWith(bytes, fast) != tallyWith(bytes, plain)) {
        fail("the fast path and the plain path disagree");
    }
    return 0;
}
