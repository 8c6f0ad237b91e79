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

std::u16string cannotOpenMessage(const std::filesystem::path& path, std::u16string_view why)
{
    return format(u"Cannot open file \"%s\". %s", { fullPathText(path), why });
}

namespace {

platform::FileHandle openLog(const std::filesystem::path& path)
{
    std::u16string why;
    const platform::FileHandle file = platform::openForReading(path, why);
    if (file == platform::kNoFile) {
        throw Error(cannotOpenMessage(path, why));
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
    if (m_size) {
        m_stamp = platform::fileStamp(m_file);
        m_streamSeen = m_stamp ? m_stamp->modified : 0;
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
        if (const std::optional<platform::FileStamp> now = checkNotShorter(); now && now->modified != m_streamSeen) {
            checkStreamTail(*now);
        }
    }
    std::u16string why;
    const std::optional<std::size_t> got = platform::readSome(m_file, buffer, why);
    if (!got) {
        throw readError(why);
    }
    if (*got == 0 && m_size) {
        throw changedError(); // shorter than it was
    }
    m_position += *got;
    if (m_stamp) {
        const std::size_t kept = std::min(*got, kSampleBytes);
        std::copy_n(buffer.data() + (*got - kept), kept, m_streamTail.bytes.data());
        m_streamTail.length = kept;
    }
    return *got;
}

void InputFile::checkStreamTail(const platform::FileStamp& now)
{
    // Written to since it was last looked at, and grown: bytes added at the end, or the log
    // written anew and longer, which the bytes before m_position then mostly tell.
    m_streamSeen = now.modified;
    if (m_streamTail.length == 0) {
        return;
    }
    std::array<char, kSampleBytes> there {};
    std::u16string why;
    if (!platform::readAt(m_file, m_position - m_streamTail.length, std::span(there).first(m_streamTail.length), why)
        || !std::equal(there.begin(), there.begin() + static_cast<std::ptrdiff_t>(m_streamTail.length),
            m_streamTail.bytes.begin())) {
        throw changedError();
    }
}

std::optional<std::uint64_t> InputFile::sizeForReadsAt() const { return m_size; }

void InputFile::readAt(std::uint64_t offset, std::span<char> buffer) const
{
    // No look at the file's size first: a read of a file cut short ends early, and one of a file
    // refilled meanwhile meets the samples. That look costs a call to Wine's server per read.
    std::u16string why;
    if (!platform::readAt(m_file, offset, buffer, why)) {
        // The bytes asked for lie within the size the file had when opened: one that ended before
        // them was shorter at that moment, though it may have been filled again since.
        throw why.empty() ? changedError() : readError(why);
    }
    matchSamples(offset, buffer);
}

void InputFile::matchSamples(std::uint64_t offset, std::span<const char> bytes) const
{
    if (!m_stamp || bytes.empty()) {
        return;
    }
    const std::uint64_t end = offset + bytes.size();
    const std::size_t length = std::min(bytes.size(), kSampleBytes);
    const std::lock_guard lock(m_samplesMutex);
    for (auto sample = m_samples.lower_bound(offset); sample != m_samples.end() && sample->first < end; ++sample) {
        const Sample& kept = sample->second;
        if (sample->first + kept.length <= end
            && !std::equal(kept.bytes.begin(), kept.bytes.begin() + static_cast<std::ptrdiff_t>(kept.length),
                bytes.begin() + static_cast<std::ptrdiff_t>(sample->first - offset))) {
            throw changedError();
        }
    }
    const auto keep = [&](std::uint64_t at) {
        Sample sample;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at - offset), length, sample.bytes.begin());
        sample.length = length;
        m_samples.try_emplace(at, sample);
    };
    keep(offset);
    keep(end - length);
}

std::optional<platform::FileStamp> InputFile::checkNotShorter() const
{
    if (!m_stamp) {
        return std::nullopt;
    }
    const std::optional<platform::FileStamp> now = platform::fileStamp(m_file);
    if (now && now->size < m_stamp->size) {
        throw changedError();
    }
    return now;
}

void InputFile::checkUnchanged() const
{
    // A log being written to grows, and what it held stays as it was: that is no change. A write
    // that does not grow it (one that rewrote it in place, a copy over it) and a cut are. Told
    // once the log has been read rather than at each read: an append sets the time before the
    // size, and a look in between would take it for a rewrite.
    const std::optional<platform::FileStamp> now = checkNotShorter();
    if (now && now->size == m_stamp->size && now->modified != m_stamp->modified) {
        throw changedError();
    }
}

Error InputFile::changedError() const
{
    return Error(format(u"The log changed while it was read: \"%s\"", { fullPathText(m_path) }));
}

Error InputFile::readError(const std::u16string& why) const
{
    return Error(format(u"Cannot read file \"%s\". %s", { fullPathText(m_path), why }));
}

} // namespace tally
