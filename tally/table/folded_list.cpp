#include "tally/table/folded_list.h"

#include "tally/platform/case_key.h"

namespace tally {

std::optional<std::size_t> FoldedList::findSpelling(std::u16string_view text) const
{
    if (text.size() <= kLongestIndexedSpelling) {
        if (const auto found = m_bySpelling.find(text); found != m_bySpelling.end()) {
            return found->second;
        }
        return std::nullopt;
    }
    const auto [first, last] = m_longEntries.equal_range(Hash {}(text));
    for (auto found = first; found != last; ++found) {
        if (m_entries[found->second] == text) {
            return found->second;
        }
    }
    return std::nullopt;
}

std::size_t FoldedList::findOrAdd(std::u16string_view text)
{
    if (const std::optional<std::size_t> found = findSpelling(text)) {
        return *found;
    }
    std::u16string folded = platform::caseKey(text);
    auto [entry, added] = m_byFolded.try_emplace(std::move(folded), m_entries.size());
    if (added) {
        m_entries.emplace_back(text);
    }
    if (text.size() <= kLongestIndexedSpelling) {
        m_bySpelling.emplace(std::u16string(text), entry->second);
    } else if (added) {
        m_longEntries.emplace(Hash {}(text), entry->second);
    }
    return entry->second;
}

std::optional<std::size_t> FoldedList::find(std::u16string_view text) const
{
    if (const std::optional<std::size_t> found = findSpelling(text)) {
        return found;
    }
    if (const auto found = m_byFolded.find(platform::caseKey(text)); found != m_byFolded.end()) {
        return found->second;
    }
    return std::nullopt;
}

} // namespace tally
