#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tally {

// The name of the last bracketed line and its row. It carries from line to line, and from one
// log of a list to the next, whichever path tallies each of them.
struct CurrentName {
    std::u16string name;
    // Unset until a name is met or a donation before any name needs the empty name's row.
    std::optional<std::size_t> row;
};

} // namespace tally
