// The parts of the test support that go through POSIX.

#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include <sys/wait.h>

namespace test {

// Runs commands through bash with their output caught in two files, and reads the process's own
// path and open descriptors from /proc. runCommand passes the whole line to bash as one quoted
// argument, waits for it to end, and only then reads both files back, so a second call with the
// same folder overwrites what the first one caught.
CommandResult runCommand(const std::string& commandLine, const std::filesystem::path& folder)
{
    const auto quoted = [](std::string_view text) {
        std::string out = "'";
        for (const char c : text) {
            // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
            // escaped quote and opens the string again: it's becomes 'it'\''s'.
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return out + "'";
    };
    const std::string command = "bash -c " + quoted(commandLine) + " >" + quoted((folder / "stdout").string()) + " 2>"
        + quoted((folder / "stderr").string());
    const int status = std::system(command.c_str());
    CommandResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readBytes(folder / "stdout");
    result.err = readBytes(folder / "stderr");
    return result;
}

std::filesystem::path programFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

void setEnvironment(const char* name, const std::optional<std::string>& value)
{
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

std::size_t openHandles()
{
    // The listing's own descriptor is counted too, the same at every count.
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

const SystemTexts& systemTexts()
{
    static const SystemTexts texts {"No such file or directory", "No such file or directory", "Is a directory", ""};
    return texts;
}

} // namespace test
