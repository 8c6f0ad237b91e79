#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tally {

// One donation line of a run, as the detail lists it: the log (counted from 0 among the run's
// logs), its line in that log, the table's row (the name) and column (the item), and the amount.
struct DetailRow {
    std::size_t log = 0;
    std::uint64_t line = 0;
    std::size_t row = 0;
    std::size_t column = 0;
    std::int64_t amount = 0;
};

// Every donation line of a run, in run order, kept compact: a few bytes a row (numbers as variable
// length integers, a line as the step from the one before), in chunks that are never copied as
// they grow, so that the detail of a log of millions of donations takes tens of megabytes.
class DetailRows {
public:
    void add(const DetailRow& row);
    std::uint64_t size() const noexcept { return m_rows; }
    // Calls visit(row) for every row, in the order added.
    void forEach(const std::function<void(const DetailRow&)>& visit) const;

private:
    void put(std::uint64_t value);

    std::vector<std::vector<unsigned char>> m_chunks;
    std::uint64_t m_rows = 0;
    DetailRow m_last;
};

} // namespace tally
