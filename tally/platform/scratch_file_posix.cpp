/*
 * Creates the scratch file with mkstemp(), which makes it empty under a unique name, and unlinks
 * it when its owner is destroyed. A moved-from object has an empty path, so it removes nothing.
 */
#include "tally/platform/scratch_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace tally::platform {

std::optional<ScratchFile> ScratchFile::create(std::u16string& whyNot)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // mkstemp() writes over the six X's in place, so the name must be a modifiable string.
    std::string name = ((error ? std::filesystem::path("/tmp") : folder) / "donation-tally-XXXXXX").string();
    const int file = ::mkstemp(name.data());
    if (file < 0) {
        const std::string why = std::strerror(errno);
        whyNot.assign(why.begin(), why.end());
        return std::nullopt;
    }
    ::close(file);
    return ScratchFile(name, name);
}

std::string narrowTemporaryFolder() { return {}; }

ScratchFile::~ScratchFile()
{
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
    }
}

} // namespace tally::platform
