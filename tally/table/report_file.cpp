#include "tally/table/report_file.h"

#include "tally/io/output_file.h"

namespace tally {

namespace {

// Lines are encoded in batches of about this many units: large enough that the code page's
// converter is called seldom, small enough that a report of any size takes little memory.
constexpr std::size_t kBatchUnits = 1 << 16;

} // namespace

ReportEncoder reportEncoder(const Codepage& codepage)
{
    return [&codepage](std::u16string_view text) { return codepage.encode(text); };
}

void writeReportFile(
    const std::filesystem::path& path, const TallyTable& table, ReportFields fields, const Codepage& codepage)
{
    writeReportFile(path, table, fields, reportEncoder(codepage));
}

void writeReportFile(
    const std::filesystem::path& path, const TallyTable& table, ReportFields fields, const ReportEncoder& encoder)
{
    OutputFile file(path);
    std::u16string batch;
    // Whole lines only: the code page's converter then starts every batch in its first state.
    const auto writeBatch = [&] {
        file.write(encoder(batch));
        batch.clear();
    };
    forEachReportLine(table, fields, encoder, [&](std::u16string& line) {
        if (line.size() >= kBatchUnits) {
            // A line as long as a batch (a name or item of megabytes) is encoded where it stands
            // rather than copied into one.
            if (!batch.empty()) {
                writeBatch();
            }
            line += u"\r\n";
            file.write(encoder(line));
            return;
        }
        batch += line;
        batch += u"\r\n";
        if (batch.size() >= kBatchUnits) {
            writeBatch();
        }
    });
    if (!batch.empty()) {
        writeBatch();
    }
    file.commit();
}

} // namespace tally
