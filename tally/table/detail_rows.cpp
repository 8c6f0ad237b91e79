#include "tally/table/detail_rows.h"

namespace tally {

namespace {

// Bytes a chunk holds: large enough that chunks are few, small enough that a run with a handful of
// donations takes little.
constexpr std::size_t kChunkBytes = 1 << 20;
// The most bytes one row takes: five numbers of up to 64 bits, 7 bits a byte.
constexpr std::size_t kMostRowBytes = 5 * 10;

std::uint64_t zigzag(std::int64_t value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value)
{
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

} // namespace

void DetailRows::put(std::uint64_t value)
{
    std::vector<unsigned char>& chunk = m_chunks.back();
    while (value >= 0x80) {
        chunk.push_back(static_cast<unsigned char>(value | 0x80));
        value >>= 7;
    }
    chunk.push_back(static_cast<unsigned char>(value));
}

void DetailRows::add(const DetailRow& row)
{
    if (m_chunks.empty() || m_chunks.back().size() + kMostRowBytes > kChunkBytes) {
        m_chunks.emplace_back().reserve(kChunkBytes);
    }
    // Lines of one log only go forward: the step from the last is small. A new log starts afresh.
    const bool sameLog = m_rows != 0 && row.log == m_last.log && row.line >= m_last.line;
    put(sameLog ? 0 : row.log + 1);
    put(sameLog ? row.line - m_last.line : row.line);
    put(row.row);
    put(row.column);
    put(zigzag(row.amount));
    m_last = row;
    ++m_rows;
}

void DetailRows::forEach(const std::function<void(const DetailRow&)>& visit) const
{
    DetailRow row;
    for (const std::vector<unsigned char>& chunk : m_chunks) {
        std::size_t at = 0;
        const auto get = [&] {
            std::uint64_t value = 0;
            for (int shift = 0;; shift += 7) {
                const unsigned char byte = chunk[at++];
                value |= std::uint64_t(byte & 0x7F) << shift;
                if (byte < 0x80) {
                    return value;
                }
            }
        };
        while (at < chunk.size()) {
            const std::uint64_t log = get();
            const std::uint64_t line = get();
            if (log == 0) {
                row.line += line;
            } else {
                row.log = static_cast<std::size_t>(log - 1);
                row.line = line;
            }
            row.row = static_cast<std::size_t>(get());
            row.column = static_cast<std::size_t>(get());
            row.amount = unzigzag(get());
            visit(row);
        }
    }
}

} // namespace tally
