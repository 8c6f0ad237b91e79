#include "tally/table/report_file.h"

#include "tally/io/output_file.h"
#include "tally/table/csv_fields.h"

namespace tally {

namespace {

// Lines are encoded in batches of about this many units: large enough that the code page's
// converter is called seldom, small enough that a report of any size takes little memory.
constexpr std::size_t kBatchUnits = 1 << 16;

// Lines encoded and written in batches, each line ending in CR LF.
class EncodedLines {
public:
    EncodedLines(OutputFile& file, const ReportEncoder& encoder)
        : m_file(file)
        , m_encoder(encoder)
    {
    }

    // May add to line, which is then done with.
    void add(std::u16string& line)
    {
        if (line.size() >= kBatchUnits) {
            // A line as long as a batch (a name or item of megabytes) is encoded where it stands
            // rather than copied into one.
            if (!m_batch.empty()) {
                writeBatch();
            }
            line += u"\r\n";
            m_file.write(m_encoder(line));
            return;
        }
        m_batch += line;
        m_batch += u"\r\n";
        if (m_batch.size() >= kBatchUnits) {
            writeBatch();
        }
    }

    void finish()
    {
        if (!m_batch.empty()) {
            writeBatch();
        }
    }

private:
    // Whole lines only: the code page's converter then starts every batch in its first state.
    void writeBatch()
    {
        m_file.write(m_encoder(m_batch));
        m_batch.clear();
    }

    OutputFile& m_file;
    const ReportEncoder& m_encoder;
    std::u16string m_batch;
};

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
    EncodedLines lines(file, encoder);
    forEachReportLine(table, fields, encoder, [&](std::u16string& line) { lines.add(line); });
    lines.finish();
    file.commit();
}

void writeDetailFile(const std::filesystem::path& path, const TallyTable& table, const DetailRows& detail,
    const std::vector<std::u16string>& logNames, ReportFields fields, const Codepage& codepage)
{
    const ReportEncoder encoder = reportEncoder(codepage);
    OutputFile file(path);
    EncodedLines lines(file, encoder);
    detail::FormulaGuard formulas(encoder);
    std::u16string line = u"로그,줄,이름,품목,수량";
    lines.add(line);
    detail.forEach([&](const DetailRow& row) {
        line.clear();
        // A log's name is the user's own choice, not chat's: quoted where needed, never guarded
        // (standard input's "-" would otherwise become "'-").
        detail::appendField(line, logNames[row.log], ReportFields::Raw, formulas);
        detail::appendNumber(line, static_cast<std::int64_t>(row.line));
        detail::appendField(line, table.names()[row.row], fields, formulas);
        detail::appendField(line, table.items()[row.column], fields, formulas);
        detail::appendNumber(line, row.amount);
        line.pop_back(); // the last field's ","
        lines.add(line);
    });
    lines.finish();
    file.commit();
}

} // namespace tally
