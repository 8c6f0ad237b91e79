#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace tally {

// Where the bytes of a log come from: a file, or memory in tests and tools.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to buffer.size() bytes; returns 0 only at the end.
    virtual std::size_t read(std::span<char> buffer) = 0;
};

// A log already in memory, handed out at most chunkSize bytes per read.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes, std::size_t chunkSize = SIZE_MAX)
        : m_bytes(bytes)
        , m_chunkSize(std::max<std::size_t>(chunkSize, 1))
    {
    }

    std::size_t read(std::span<char> buffer) override
    {
        const std::size_t size = std::min({buffer.size(), m_chunkSize, m_bytes.size() - m_offset});
        if (size == 0) {
            return 0; // an empty view may have no data to copy from
        }
        std::memcpy(buffer.data(), m_bytes.data() + m_offset, size);
        m_offset += size;
        return size;
    }

private:
    std::string_view m_bytes;
    std::size_t m_chunkSize;
    std::size_t m_offset = 0;
};

} // namespace tally
