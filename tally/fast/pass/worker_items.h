#pragma once

#include "tally/fast/pass/raw_key_map.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::detail {

// The items a worker has met, numbered once for all its blocks, so that a block neither decodes
// nor looks up again an item an earlier block met; and the numbers of the block being tallied,
// given in the order the block meets its items (BlockResult::items), whatever the worker knew.
class WorkerItems {
public:
    // Starts a block: its numbers start afresh. A log of very many items makes the worker forget
    // those it knows rather than keep them all.
    void startBlock()
    {
        constexpr std::size_t kMostKnownItems = 1 << 12;
        if (++m_blockStamp == 0 || m_spellings.size() > kMostKnownItems) {
            m_raw.clear();
            m_decoded.clear();
            m_spellings.clear();
            m_inBlock.clear();
            m_blockStamp = 1;
        }
        m_long.clear();
    }

    // The worker's items by their bytes as they stand in a log of bytes.
    const RawKeyMap& raw() const { return m_raw; }
    // Numbers the item of bytes key whose text is text (decoded from them), met for the first time
    // by its bytes.
    std::uint32_t addRaw(const std::uint8_t* key, std::size_t length, std::u16string_view text)
    {
        const std::uint32_t item = numberOf(text);
        m_raw.findOrAdd(key, length, item);
        return item;
    }

    // The block's number of the item whose key is key, its text added to blockItems when the
    // block first meets it.
    std::uint32_t blockNumber(std::u16string_view key, std::vector<std::u16string>& blockItems)
    {
        // An item longer than a few thousand units (a long line's) is numbered for the block
        // alone: the worker would keep a copy of text that may be megabytes long.
        constexpr std::size_t kLongestKeptBytes = 4096;
        const std::size_t length = key.size() * sizeof(char16_t);
        if (length <= kLongestKeptBytes) {
            return blockNumber(numberOf(key), blockItems);
        }
        const auto [number, added] = m_long.findOrAdd(
            reinterpret_cast<const std::uint8_t*>(key.data()), length, static_cast<std::uint32_t>(blockItems.size()));
        if (added) {
            blockItems.emplace_back(key);
        }
        return number;
    }

    // The block's number of the worker's item, its text added to blockItems when the block first
    // meets it.
    [[gnu::always_inline]] std::uint32_t blockNumber(std::uint32_t item, std::vector<std::u16string>& blockItems)
    {
        InBlock& inBlock = m_inBlock[item];
        if (inBlock.block != m_blockStamp) [[unlikely]] {
            inBlock = { m_blockStamp, static_cast<std::uint32_t>(blockItems.size()) };
            blockItems.push_back(m_spellings[item]);
        }
        return inBlock.number;
    }

    // Room for an item's text as it is decoded.
    std::u16string& scratch() { return m_scratch; }

private:
    // The worker's number of the item whose key is key, numbered now if it is new to the worker.
    std::uint32_t numberOf(std::u16string_view key)
    {
        const auto [item, added] = m_decoded.findOrAdd(reinterpret_cast<const std::uint8_t*>(key.data()),
            key.size() * sizeof(char16_t), static_cast<std::uint32_t>(m_spellings.size()));
        if (added) {
            m_spellings.emplace_back(key);
            m_inBlock.emplace_back();
        }
        return item;
    }

    struct InBlock {
        std::uint32_t block = 0; // the stamp of the block that last met the item
        std::uint32_t number = 0; // its number in that block
    };

    RawKeyMap m_raw;
    RawKeyMap m_decoded; // by their UTF-16
    std::vector<std::u16string> m_spellings;
    std::vector<InBlock> m_inBlock;
    std::uint32_t m_blockStamp = 0;
    RawKeyMap m_long; // the block's items too long to keep, by their UTF-16
    std::u16string m_scratch;
};

} // namespace tally::detail
