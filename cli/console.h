#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What the command line needs from the system around it, which Windows gives otherwise: the
// arguments, paths made from them, and standard output and error.
namespace console {

// The arguments, program name first, in UTF-8 (on Windows from the system's UTF-16 command line,
// so that any path can be named).
std::vector<std::string> arguments(int argc, char** argv);

// The path an argument names.
std::filesystem::path pathFromArgument(const std::string& argument);

// Standard output and error take bytes as they are: "\n" stays "\n".
void setUpStandardStreams();

// Writes UTF-8 text to standard output or error: as bytes to a file or a pipe, and as characters
// to a Windows console, which shows UTF-8 bytes as its own code page would. False when it fails.
bool write(std::FILE* stream, std::string_view text);

// How --codepage is described in --help.
const char* codepageHelp();

} // namespace console
