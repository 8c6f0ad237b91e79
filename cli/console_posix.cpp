// The command line's system around it off Windows: arguments and paths are bytes, and so are the
// standard streams.

#include "console.h"

#include <csignal>

#include <sys/ioctl.h>
#include <unistd.h>

namespace console {

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

std::filesystem::path pathFromArgument(const std::string& argument) { return argument; }

// The shell has expanded the patterns, and a "*" left in a name is part of it.
std::vector<std::string> expandWildcards(const std::vector<std::string>& logs) { return logs; }

void setUpStandardStreams() { }

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

bool write(std::FILE* stream, std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool writeLines(std::FILE* stream, std::string_view lines) { return write(stream, lines); }

const char* codepageHelp()
{
    return "Legacy code page of logs without a byte-order mark and of the report: a Windows code page "
           "number (949, 932, 1252, 65001) or an ICU converter name. Default: $DONATION_TALLY_CODEPAGE, else 949";
}

void addOptions(CLI::App& /*app*/) { }

void adoptConventions(std::vector<std::string>& /*arguments*/) { }

int helpWidth()
{
    winsize size {};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        return size.ws_col;
    }
    return 0;
}

} // namespace console
