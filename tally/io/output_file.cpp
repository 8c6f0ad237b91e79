#include "tally/io/output_file.h"

#include "tally/error.h"
#include "tally/io/input_file.h"
#include "tally/platform/files.h"
#include "tally/text.h"

namespace tally {

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::u16string why;
    const platform::FileHandle file = platform::createForWriting(path, why);
    if (file == platform::kNoFile) {
        throw Error(format(u"Cannot create file \"%s\". %s", {fullPathText(path), why}));
    }
    const bool written = platform::writeAll(file, bytes);
    if (!platform::closeWritten(file) || !written) {
        throw Error(u"Stream write error");
    }
}

} // namespace tally
