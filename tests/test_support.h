#pragma once

#include "tally/plain/text_decoder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace test {

// Where the platform answers otherwise, rows give Windows' answer beside the POSIX one.
#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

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

// Runs a command line, its standard output and error caught in files in folder. Off Windows bash
// runs it, so it may use process substitution. On Windows it is split as bash would split a simple
// command: words in single quotes, NAME=VALUE words in front set the environment,
// "timeout SECONDS" in front ends a command that runs longer with status 124, "< FILE", "> FILE"
// and ">> FILE" redirect, and "< <(cat FILE)" gives FILE's bytes through a pipe.
CommandResult runCommand(const std::string& commandLine, const std::filesystem::path& folder);

// The folder of the running test program, where the programs the tests start are built.
std::filesystem::path programFolder();

// Text lines as the command line writes them to a file or a pipe: each "\n" of lines becomes CR LF
// on Windows, as Windows text ends its lines (one that is already is left so), and stays as it is
// elsewhere.
std::string textLines(std::string_view lines);

// Sets an environment variable of this process, or removes it (nullopt).
void setEnvironment(const char* name, const std::optional<std::string>& value);

// How many files, events and other handles this process holds open now.
std::size_t openHandles();

// The system's texts for the failures the tests bring about, in its own words (Windows has them
// in the language of its locale), as the tool puts them in a message: without trailing spaces,
// line breaks or full stops.
struct SystemTexts {
    std::string noSuchFile;
    std::string noSuchFolder; // a folder on the way to a file
    std::string isAFolder;    // a folder opened as a file
    std::string inUse;        // a file another program holds open for writing (Windows alone)
};
const SystemTexts& systemTexts();

#ifdef _WIN32
// Another program holding a file open for writing, as a game holds today's chat log while it runs:
// log-holder (tests/log_holder_win32.cpp), found beside the test program. Ends when this does.
class LogHolder {
public:
    // Opens path (made if it is not there) for access, letters of "wd" (writing, deleting), sharing
    // it for share, letters of "rwd" (reading, writing, deleting) or "-" for nothing. Throws
    // std::runtime_error when the holder cannot be started or cannot open the file.
    LogHolder(const std::filesystem::path& path, const std::string& access, const std::string& share);
    ~LogHolder();
    LogHolder(const LogHolder&) = delete;
    LogHolder& operator=(const LogHolder&) = delete;

    // Appends bytes at the end of the file, through the holder's own handle.
    void append(std::string_view bytes);
    // Cuts the file short to size bytes, through the holder's own handle.
    void truncate(std::uint64_t size);

private:
    std::string command(const std::string& line); // its answer
    std::string answer();
    void release(); // ends it

    void* m_process = nullptr;
    void* m_input = nullptr; // the holder's standard input, written here
    void* m_output = nullptr; // the holder's standard output, read here
};
#endif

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
