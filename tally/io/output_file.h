#pragma once

#include "tally/platform/files.h"

#include <filesystem>
#include <string_view>

namespace tally {

// A file written whole or not at all. A regular file is written beside its path and put in its
// place by commit(), so that until then, and after any failure, the old file stays as it was; a
// FIFO or a device is written in place. Throws Error with "Cannot create file ..." or
// "Stream write error", the system's reason added where it gives one.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path);
    // Without commit(), what was written is thrown away.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes);
    // Makes what was written the file at the path.
    void commit();

private:
    std::filesystem::path m_path;
    platform::Replacement m_replacement;
};

} // namespace tally
