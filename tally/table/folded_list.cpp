#include "tally/table/folded_list.h"

#include "tally/platform/case_key.h"

namespace tally {

std::size_t FoldedList::findOrAdd(std::u16string_view text)
{
    if (const auto found = m_bySpelling.find(text); found != m_bySpelling.end()) {
        return found->second;
    }
    std::u16string folded = platform::caseKey(text);
    auto [entry, added] = m_byFolded.try_emplace(std::move(folded), m_entries.size());
    if (added) {
        m_entries.emplace_back(text);
    }
    // A long spelling (a long line's name or item, see LongLine) is not kept twice: folding it
    // again when it is met again takes time in proportion, as hashing it does.
    if (text.size() <= kLongestIndexedSpelling) {
        m_bySpelling.emplace(std::u16string(text), entry->second);
    }
    return entry->second;
}

std::optional<std::size_t> FoldedList::find(std::u16string_view text) const
{
    if (const auto found = m_bySpelling.find(text); found != m_bySpelling.end()) {
        return found->second;
    }
    if (const auto found = m_byFolded.find(platform::caseKey(text)); found != m_byFolded.end()) {
        return found->second;
    }
    return std::nullopt;
}

} // namespace tally
