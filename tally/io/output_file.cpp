/*
 * Writes a file through a platform replacement: the constructor begins it, write() adds bytes, and
 * commit() finishes it. Each failed step throws an Error.
 */
#include "tally/io/output_file.h"

#include "tally/base/error.h"
#include "tally/base/text.h"
#include "tally/io/input_file.h"

namespace tally {

namespace {

Error writeError(const std::u16string& why)
{
    return Error(why.empty() ? std::u16string(u"Stream write error") : u"Stream write error. " + why);
}

} // namespace

OutputFile::OutputFile(const std::filesystem::path& path)
    : m_path(path)
{
    std::u16string why;
    std::optional<platform::Replacement> replacement = platform::beginReplacing(path, why);
    if (!replacement) {
        throw Error(format(u"Cannot create file \"%s\". %s", {fullPathText(path), why}));
    }
    m_replacement = std::move(*replacement);
}

// This runs after commit() as well, whether it succeeded or threw, so finishReplacing() must leave
// m_replacement in a state that abandonReplacing() accepts.
OutputFile::~OutputFile() { platform::abandonReplacing(m_replacement); }

void OutputFile::write(std::string_view bytes)
{
    std::u16string why;
    if (!platform::writeAll(m_replacement.file, bytes, why)) {
        throw writeError(why);
    }
}

void OutputFile::commit()
{
    std::u16string why;
    if (!platform::finishReplacing(m_replacement, why)) {
        throw writeError(why);
    }
}

} // namespace tally
