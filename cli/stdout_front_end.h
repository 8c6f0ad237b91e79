#pragma once

#include "tally/tally_run.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Drives a run from the command line: the paths come from the arguments and the echo lines go to
// a stream (standard output, or standard error when the report takes standard output) as UTF-8,
// one per line.
class StdoutFrontEnd : public tally::RunFrontEnd {
public:
    // logs are tallied as one, in this order; echo is where echo lines go, nullptr for none.
    // logNames: each log's name in a detail ("-" for standard input); detail: where to write the
    // detail as CSV, if anywhere.
    StdoutFrontEnd(std::vector<std::filesystem::path> logs, std::vector<std::u16string> logNames,
        std::filesystem::path report, std::optional<std::filesystem::path> detail, std::FILE* echo);
    ~StdoutFrontEnd() override;

    std::optional<std::vector<std::filesystem::path>> chooseLogFiles() override { return m_logs; }
    std::optional<std::filesystem::path> chooseReportFile() override;
    void appendEchoLine(std::u16string_view line) override;
    bool takesUtf8EchoLines() const override { return true; }
    bool takesEchoLines() const override { return m_echo != nullptr; }
    void appendUtf8EchoLines(std::string_view lines) override;
    // Only a workbook or a detail file needs the detail: without, the run goes as fast as it can.
    bool wantsDetail() const override;
    std::optional<std::filesystem::path> chooseDetailFile() override { return m_detail; }
    std::u16string detailLogName(std::size_t index, const std::filesystem::path&) const override
    {
        return m_logNames[index];
    }

    // Writes out what is buffered; false when the echo stream failed. A reader that went away
    // (a broken pipe) is no failure: echoing stops there and the run goes on to its report.
    bool flush();

    // Whether the run has asked where to save the report: an error after that is about the report.
    bool reportAsked() const { return m_reportAsked; }
    // Whether an error came from writing the echo lines.
    bool echoFailed() const { return m_echoFailed; }
    // What a failed echo reports: "Cannot write to standard output" (or error).
    std::string echoFailureMessage() const;

private:
    // Writes bytes to the echo stream; false when it failed for another reason than a broken pipe.
    bool write(std::string_view bytes);
    [[noreturn]] void failEcho();

    std::vector<std::filesystem::path> m_logs;
    std::vector<std::u16string> m_logNames;
    std::filesystem::path m_report;
    std::optional<std::filesystem::path> m_detail;
    std::FILE* m_echo;
    bool m_reportAsked = false;
    bool m_echoFailed = false;
    bool m_echoToStderr;
    std::string m_buffer; // echo lines are many and short: one write per block, not per line
};
