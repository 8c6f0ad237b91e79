#include "tally/io/input_file.h"

#include "tally/base/text.h"

#include <algorithm>

namespace tally {

std::u16string fullPathText(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return pathText(error ? path : full);
}

namespace {

platform::FileHandle openLog(const std::filesystem::path& path)
{
    std::u16string why;
    const platform::FileHandle file = platform::openForReading(path, why);
    if (file == platform::kNoFile) {
        throw Error(format(u"Cannot open file \"%s\". %s", { fullPathText(path), why }));
    }
    return file;
}

} // namespace

InputFile::InputFile(const std::filesystem::path& path)
    : m_path(path)
    , m_file(openLog(path))
    // Standard input streams from where it stands to its end. Read in ranges, a file would be read
    // from its start, what the shell passed over included, and a second "-" would read it all again
    // rather than what is left.
    , m_size(platform::isStandardInput(path) ? std::nullopt : platform::sizeForReadsAt(m_file))
{
    // A regular file of no size may still hold something (those of /proc do): read to its end.
    if (m_size == std::uint64_t { 0 }) {
        m_size.reset();
    }
}

InputFile::~InputFile() { platform::closeFile(m_file); }

std::size_t InputFile::read(std::span<char> buffer)
{
    if (m_size) {
        buffer = buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), *m_size - m_position)));
        if (buffer.empty()) {
            return 0;
        }
    }
    std::u16string why;
    const std::optional<std::size_t> got = platform::readSome(m_file, buffer, why);
    if (!got) {
        throw readError(why);
    }
    if (*got == 0 && m_size) {
        throw shortReadError();
    }
    m_position += *got;
    return *got;
}

std::optional<std::uint64_t> InputFile::sizeForReadsAt() const { return m_size; }

Error InputFile::shortReadError() const { return readError(platform::shortReadText()); }

void InputFile::readAt(std::uint64_t offset, std::span<char> buffer) const
{
    std::u16string why;
    if (!platform::readAt(m_file, offset, buffer, why)) {
        throw readError(why);
    }
}

Error InputFile::readError(const std::u16string& why) const
{
    return Error(format(u"Cannot read file \"%s\". %s", { fullPathText(m_path), why }));
}

} // namespace tally
