#pragma once

#include "tally/plain/text_decoder.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace test {

// A log's bytes in one of the encodings the tool reads, with its byte-order mark where it has one.
std::string encodeLog(std::u16string_view text, tally::LogEncoding encoding);

// Text in code page 949, as logs and reports are stored.
std::string cp949(std::u16string_view text);

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, std::string_view bytes);

struct CommandResult {
    int status = -1; // the exit status; -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// Runs a command line with bash (so it may use process substitution), its standard output and
// error caught in files in folder.
CommandResult runCommand(const std::string& commandLine, const std::filesystem::path& folder);

// A fresh, empty folder for one test, removed when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace test
