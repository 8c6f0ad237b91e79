#pragma once

// What the command line needs to treat standard input and output as files, and to tell whether
// two of its files are one.

#include <filesystem>
#include <memory>
#include <string>

// The path under which the core opens standard input as the log. On POSIX systems /dev/stdin, which
// the core reads as standard input itself, on from where it stands; on Windows the file itself when
// standard input is one, read from its start, otherwise a pipe that passes on what standard input
// gives. Throws tally::Error when no such path can be made.
std::filesystem::path standardInputPath();

// Whether the report would be the log itself: the same file by identity (device and inode; volume
// and file index on Windows), not by spelling, so "./log.txt", a symbolic link and a hard link all
// count. "-" stands for standard input as the log and standard output as the report. False when
// either does not exist (yet) or is no file on a disk (a pipe, a console).
bool isSameFile(const std::string& log, const std::string& report);

// Passes what is written to a path of its own on to standard output, from a thread of its own: the
// core writes the report to that path, and standard output keeps its own file offset and mode
// (appending, say) instead of being opened anew and emptied.
class StdoutRelay {
public:
    StdoutRelay(); // throws tally::Error when no pipe can be made
    ~StdoutRelay();
    StdoutRelay(const StdoutRelay&) = delete;
    StdoutRelay& operator=(const StdoutRelay&) = delete;

    // Where the report is to be written.
    std::filesystem::path path() const;

    // Ends the relay once the report is written: waits until every byte has been passed on.
    // False when writing to standard output failed.
    bool finish();

private:
    struct Pipe; // the system's side of it
    std::unique_ptr<Pipe> m_pipe;
};
