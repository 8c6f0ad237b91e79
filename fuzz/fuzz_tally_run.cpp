// The whole run from a log's bytes to the report's bytes, in code page 949. A tally::Error is the
// run refusing the log, which is allowed; any other exception, crash or hang is a finding.

#include "tally/codepage.h"
#include "tally/error.h"
#include "tally/report_file.h"
#include "tally/tally_run.h"
#include "tally/tally_table.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const tally::Codepage codepage = tally::Codepage::fromSetting("949");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::size_t echoes = 0;
    try {
        const tally::TallyTable table = tally::tallyLogBytes(bytes, codepage, [&](std::u16string_view line) {
            if (line.find(u">>") == std::u16string_view::npos) {
                fail("an echo line without \">>\"");
            }
            ++echoes;
        });
        const std::vector<std::u16string> lines = tally::buildReportLines(table);
        if (lines.empty() || !lines.front().starts_with(u"NICK,") || !lines.front().ends_with(u"SUM,")) {
            fail("the report has no header");
        }
        if (lines.size() > table.names().size() + 1 || table.items().size() > echoes) {
            fail("more report lines or items than names or donations");
        }
        const std::string report = tally::encodeReport(lines, codepage);
        if (!report.ends_with("\r\n")) {
            fail("the report does not end in CR LF");
        }
    } catch (const tally::Error& error) {
        if (error.message().empty()) {
            fail("an error without a message");
        }
        if (!error.line() || *error.line() == 0) {
            fail("an error from a log's line that does not say which line");
        }
    }
    return 0;
}
