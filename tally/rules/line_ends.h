#pragma once

#include <array>
#include <cstddef>

namespace tally {

// Where lines end. CR LF, a lone CR and a lone LF each end a line, so LF CR is two line ends with
// an empty line between them; a NUL ends the whole log. These are the only units that end a line,
// in every encoding: the plain path's splitter, the fast path's cuts and its SIMD scanner all
// follow this one list.
inline constexpr std::array<char16_t, 3> kLineEndUnits {u'\n', u'\r', u'\0'};

template <class Unit>
constexpr bool endsLog(Unit u)
{
    return u == Unit(0);
}

// Does u end a line (or the log)?
template <class Unit>
constexpr bool endsLine(Unit u)
{
    return u == Unit(kLineEndUnits[0]) || u == Unit(kLineEndUnits[1]) || endsLog(u);
}

// Where the line after a line end at units[p] begins: one past it, or two past a CR followed by LF.
// An LF that is not there yet (p + 1 == size) is for the caller to skip when it comes.
template <class Unit>
constexpr std::size_t nextLineStart(const Unit* units, std::size_t p, std::size_t size)
{
    return units[p] == Unit('\r') && p + 1 < size && units[p + 1] == Unit('\n') ? p + 2 : p + 1;
}

} // namespace tally
