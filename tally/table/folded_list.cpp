#include "tally/table/folded_list.h"

#include "tally/platform/case_key.h"

namespace tally {

std::optional<std::size_t> FoldedList::findSpelling(std::u16string_view text) const
{
    if (text.size() <= kLongestIndexedText) {
        if (const auto found = m_bySpelling.find(text); found != m_bySpelling.end()) {
            return found->second;
        }
        return std::nullopt;
    }
    const auto [first, last] = m_byLongEntry.equal_range(Hash {}(text));
    for (auto found = first; found != last; ++found) {
        if (m_entries[found->second] == text) {
            return found->second;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> FoldedList::findFolded(const std::u16string& folded) const
{
    // Keys are split by their own length, not their text's: folding may change the length, and
    // texts that fold alike must meet in the same index.
    if (folded.size() <= kLongestIndexedText) {
        if (const auto found = m_byFolded.find(folded); found != m_byFolded.end()) {
            return found->second;
        }
        return std::nullopt;
    }
    const auto [first, last] = m_byLongFolded.equal_range(Hash {}(folded));
    for (auto found = first; found != last; ++found) {
        if (platform::caseKey(m_entries[found->second]) == folded) {
            return found->second;
        }
    }
    return std::nullopt;
}

template <class Text> std::size_t FoldedList::findOrAddText(Text&& entryText)
{
    const std::u16string_view text = entryText;
    if (const std::optional<std::size_t> found = findSpelling(text)) {
        return *found;
    }
    std::u16string folded = platform::caseKey(text);
    std::optional<std::size_t> index = findFolded(folded);
    const bool added = !index;
    if (added) {
        index = m_entries.size();
        if (folded.size() <= kLongestIndexedText) {
            m_byFolded.emplace(std::move(folded), *index);
        } else {
            m_byLongFolded.emplace(Hash {}(folded), *index);
            folded = std::u16string(); // let go before the entry is copied
        }
    }
    if (text.size() <= kLongestIndexedText) {
        m_bySpelling.emplace(std::u16string(text), *index);
    } else if (added) {
        m_byLongEntry.emplace(Hash {}(text), *index);
    }
    if (added) {
        m_entries.emplace_back(std::forward<Text>(entryText)); // text views it: the last use of either
    }
    return *index;
}

std::size_t FoldedList::findOrAdd(std::u16string_view text) { return findOrAddText(text); }

std::size_t FoldedList::findOrTake(std::u16string&& text) { return findOrAddText(std::move(text)); }

std::optional<std::size_t> FoldedList::find(std::u16string_view text) const
{
    if (const std::optional<std::size_t> found = findSpelling(text)) {
        return found;
    }
    return findFolded(platform::caseKey(text));
}

void FoldedList::renumber(const std::vector<std::size_t>& newIndex)
{
    std::vector<std::u16string> entries(m_entries.size());
    for (std::size_t k = 0; k < m_entries.size(); ++k) {
        entries[newIndex[k]] = std::move(m_entries[k]);
    }
    m_entries = std::move(entries);
    for (Index* index : { &m_byFolded, &m_bySpelling }) {
        for (auto& entry : *index) {
            entry.second = newIndex[entry.second];
        }
    }
    for (LongIndex* index : { &m_byLongFolded, &m_byLongEntry }) {
        for (auto& entry : *index) {
            entry.second = newIndex[entry.second];
        }
    }
}

void FoldedList::respell(std::size_t index, std::u16string_view spelling)
{
    if (m_entries[index] == spelling) {
        return;
    }
    m_entries[index] = spelling;
    // A short spelling is indexed as every spelling met is; a long one by the hash of the entry,
    // which is now this spelling (the hash of the one before stays, and matches no entry).
    if (spelling.size() <= kLongestIndexedText) {
        m_bySpelling.emplace(std::u16string(spelling), index);
    } else {
        m_byLongEntry.emplace(Hash {}(spelling), index);
    }
}

} // namespace tally
