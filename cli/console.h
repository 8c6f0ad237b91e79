#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

// What the command line needs from the system around it, which Windows gives otherwise: the
// arguments, paths made from them, and standard output and error.
namespace console {

// The arguments, program name first, in UTF-8 (on Windows from the system's UTF-16 command line,
// so that any path can be named).
std::vector<std::string> arguments(int argc, char** argv);

// The path an argument names.
std::filesystem::path pathFromArgument(const std::string& argument);

// A log argument with "*" or "?" that matches no file: the pattern, and the message that says so.
struct NoMatch {
    std::string pattern;
    std::string message;
};

// The logs the arguments name. On Windows, whose shells leave "*" and "?" in a name to the
// program, a name with them that is no file is the files it matches in its folder, in the order a
// person reads their names; one that matches nothing throws NoMatch. Elsewhere the shell has
// done it, and the arguments are the logs.
std::vector<std::string> expandWildcards(const std::vector<std::string>& logs);

// Standard input, output and error take bytes as they are: "\n" stays "\n".
void setUpStandardStreams();

// A reader of the echo that goes away (| head) ends the echo, not the run: writes then fail, and
// the report is still written. (Where a closed pipe would end the process, as SIGPIPE does.)
void ignoreBrokenPipes();

// Writes UTF-8 text to standard output or error: as bytes to a file or a pipe, and as characters
// to a Windows console, which shows UTF-8 bytes as its own code page would. False when it fails.
bool write(std::FILE* stream, std::string_view text);

// Writes lines of UTF-8 text, each ending in "\n", as write() does; to a file or a pipe on Windows
// each ends in CR LF instead, as Windows text does. A console shows them as write() does.
bool writeLines(std::FILE* stream, std::string_view lines);

// How --codepage is described in --help.
const char* codepageHelp();

// Adds the options only this system has: on Windows, --utf8 for text written to a file or a pipe.
void addOptions(CLI::App& app);

// Takes the arguments as this system's programs do: on Windows "/?" asks for the help.
void adoptConventions(std::vector<std::string>& arguments);

// The width the help is wrapped to: the console's, else a default (80 on Windows; none, 0,
// elsewhere, where help2man and pagers wrap it themselves).
int helpWidth();

// Text wrapped at spaces to lines shorter than width (unchanged when width is 0); a continued line
// is indented like the description column of the line it continues.
std::string wrapText(std::string_view text, int width);

} // namespace console
