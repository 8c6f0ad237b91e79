#pragma once

#include "tally/tally_run.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Drives a run from the command line: the paths come from the arguments and the echo lines go to
// standard output as UTF-8, one per line.
class StdoutFrontEnd : public tally::RunFrontEnd {
public:
    StdoutFrontEnd(std::filesystem::path log, std::filesystem::path report, bool quiet);
    ~StdoutFrontEnd() override;

    std::optional<std::filesystem::path> chooseLogFile() override { return m_log; }
    std::optional<std::filesystem::path> chooseReportFile() override;
    void appendEchoLine(std::u16string_view line) override;
    bool takesUtf8EchoLines() const override { return true; }
    void appendUtf8EchoLines(std::string_view lines) override;

    // Writes out what is buffered; false when standard output failed.
    bool flush();

private:
    std::filesystem::path m_log;
    std::filesystem::path m_report;
    bool m_quiet;
    std::string m_buffer; // echo lines are many and short: one write per block, not per line
};
