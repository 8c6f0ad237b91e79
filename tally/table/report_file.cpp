#include "tally/table/report_file.h"

#include "tally/io/output_file.h"
#include "tally/table/csv_fields.h"

#include <algorithm>
#include <cstring>

namespace tally {

namespace {

// Lines are encoded in batches of about this many units: large enough that the code page's
// converter is called seldom, small enough that a report of any size takes little memory.
constexpr std::size_t kBatchUnits = 1 << 16;

// Whether the encoder writes each ASCII character as the byte it is, as UTF-8 and the legacy code
// pages of the East Asian and Western Windows do (UTF-7, which writes "+" as "+-", and ISO-2022-KR,
// which begins with an escape, do not).
bool keepsAscii(const ReportEncoder& encoder)
{
    std::u16string ascii(128, u'\0');
    std::string bytes(128, '\0');
    for (std::size_t c = 0; c < 128; ++c) {
        ascii[c] = static_cast<char16_t>(c);
        bytes[c] = static_cast<char>(c);
    }
    return encoder(ascii) == bytes;
}

// The number of ASCII units at the start of text, sixteen at a time where it can (which the
// compiler does in a few vector instructions); with out, their bytes are written there too.
std::size_t asciiPrefix(std::u16string_view text, char* out = nullptr)
{
    constexpr std::size_t kStep = 16;
    std::size_t k = 0;
    for (; k + kStep <= text.size(); k += kStep) {
        char16_t units = 0;
        for (std::size_t j = 0; j < kStep; ++j) {
            units |= text[k + j];
        }
        if (units >= 0x80) {
            break;
        }
        if (out != nullptr) {
            for (std::size_t j = 0; j < kStep; ++j) {
                out[k + j] = static_cast<char>(text[k + j]);
            }
        }
    }
    for (; k < text.size() && text[k] < 0x80; ++k) {
        if (out != nullptr) {
            out[k] = static_cast<char>(text[k]);
        }
    }
    return k;
}

// The number of units at the start of text that are not ASCII.
std::size_t otherPrefix(std::u16string_view text)
{
    std::size_t k = 0;
    while (k < text.size() && text[k] >= 0x80) {
        ++k;
    }
    return k;
}

// Lines encoded and written in batches, each line ending in CR LF.
class EncodedLines {
public:
    EncodedLines(OutputFile& file, const ReportEncoder& encoder)
        : m_file(file)
        , m_encoder(encoder)
        , m_keepsAscii(keepsAscii(encoder))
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
            write(line);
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
        write(m_batch);
        m_batch.clear();
    }

    void write(std::u16string_view text)
    {
        if (!m_keepsAscii || !writeNonAsciiEncoded(text)) {
            m_file.write(m_encoder(text));
        }
    }

    // A report is mostly ASCII (its "0," cells above all): that is written as it stands, and only
    // the runs of other characters go through the code page's converter, all of a batch's in one
    // call, each ended by a LF. false, with nothing written, where the converter made a LF of its
    // own of a character: the batch is then encoded whole.
    bool writeNonAsciiEncoded(std::u16string_view text)
    {
        m_runs.clear();
        std::size_t runs = 0;
        for (std::size_t k = asciiPrefix(text); k < text.size(); k += asciiPrefix(text.substr(k))) {
            const std::size_t length = otherPrefix(text.substr(k));
            m_runs.append(text.substr(k, length));
            m_runs += u'\n';
            ++runs;
            k += length;
        }
        const std::string encoded = runs == 0 ? std::string() : m_encoder(m_runs);
        if (static_cast<std::size_t>(std::count(encoded.begin(), encoded.end(), '\n')) != runs) {
            return false;
        }
        m_bytes.resize(text.size() + encoded.size());
        char* out = m_bytes.data();
        const char* piece = encoded.data();
        for (std::size_t k = 0; k < text.size();) {
            const std::size_t ascii = asciiPrefix(text.substr(k), out);
            out += ascii;
            k += ascii;
            if (k < text.size()) {
                k += otherPrefix(text.substr(k));
                const auto* end = static_cast<const char*>(
                    std::memchr(piece, '\n', static_cast<std::size_t>(encoded.data() + encoded.size() - piece)));
                out = std::copy(piece, end, out);
                piece = end + 1;
            }
        }
        m_file.write(std::string_view(m_bytes.data(), static_cast<std::size_t>(out - m_bytes.data())));
        return true;
    }

    OutputFile& m_file;
    const ReportEncoder& m_encoder;
    const bool m_keepsAscii;
    std::u16string m_batch;
    std::u16string m_runs; // a batch's runs of other characters than ASCII, each ended by a LF
    std::string m_bytes; // a batch's bytes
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
