#pragma once

#include "tally/base/text.h"
#include "tally/base/utf8_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tally::detail {

// A block's echo lines in UTF-8, made on the worker for a front end that prints them so.
class Utf8Echoes {
public:
    // Appends "name>>text\n", name being the block's number of the name spelt so.
    void append(std::uint32_t name, const std::u16string& spelling, std::u16string_view text)
    {
        // Echo lines are many and short. They are written through a pointer into room that grows
        // in large steps, and trimmed when the block is done.
        const std::string_view nameUtf8 = utf8Name(name, spelling);
        const std::size_t most = nameUtf8.size() + 3 * text.size() + 3;
        if (m_out.size() - m_size < most) {
            m_out.resize(std::max(2 * m_out.size(), m_size + most + 4096));
        }
        char* p = std::copy(nameUtf8.begin(), nameUtf8.end(), m_out.data() + m_size);
        *p++ = '>';
        *p++ = '>';
        p = writeUtf8(p, text);
        *p++ = '\n';
        m_size = static_cast<std::size_t>(p - m_out.data());
    }

    // Appends "name>>" itemAndSpace amount "\n", the amount being ASCII.
    void appendAscii(
        std::uint32_t name, const std::u16string& spelling, std::string_view itemAndSpace, std::string_view amount)
    {
        const std::string_view nameUtf8 = utf8Name(name, spelling);
        const std::size_t most = nameUtf8.size() + itemAndSpace.size() + amount.size() + 3;
        if (m_out.size() - m_size < most) {
            m_out.resize(std::max(2 * m_out.size(), m_size + most + 4096));
        }
        char* p = copyShort(m_out.data() + m_size, nameUtf8);
        *p++ = '>';
        *p++ = '>';
        p = copyShort(p, itemAndSpace);
        p = copyShort(p, amount);
        *p++ = '\n';
        m_size = static_cast<std::size_t>(p - m_out.data());
    }

    // The lines so far; the writer is empty afterwards.
    std::string take()
    {
        m_out.resize(m_size);
        m_size = 0;
        return std::move(m_out);
    }

    // Starts a block: writes into room (whose text is dropped), and makes names anew, unless
    // keepNames says that names have the same numbers as in the blocks before (numbered for the
    // whole log), so that each is made once rather than once a block.
    void start(std::string&& room, bool keepNames = false)
    {
        m_out = std::move(room);
        m_out.resize(m_out.capacity());
        m_size = 0;
        // A log of very many names: made anew rather than all kept.
        constexpr std::size_t kMostKeptNames = 1 << 16;
        if (!keepNames || m_names.size() > kMostKeptNames) {
            m_names.clear();
            m_nameBytes.clear();
        }
    }

private:
    // Copies text of a few bytes to out and returns its end: eight bytes a move, without the call
    // that a copy of any length costs, three times an echo line. The last move of a length that is
    // not a multiple of its size overlaps the one before, rather than ending byte by byte.
    static char* copyShort(char* out, std::string_view text)
    {
        const char* in = text.data();
        const std::size_t length = text.size();
        if (length >= 8) {
            for (std::size_t i = 0; i + 8 < length; i += 8) {
                std::memcpy(out + i, in + i, 8);
            }
            std::memcpy(out + length - 8, in + length - 8, 8);
        } else if (length >= 4) {
            std::memcpy(out, in, 4);
            std::memcpy(out + length - 4, in + length - 4, 4);
        } else if (length >= 2) {
            std::memcpy(out, in, 2);
            std::memcpy(out + length - 2, in + length - 2, 2);
        } else if (length == 1) {
            *out = *in;
        }
        return out + length;
    }

    // Made when the name first donates in the block: most names of a block never do. The names
    // lie end to end, so that the index stays small enough to stay in the cache.
    std::string_view utf8Name(std::uint32_t name, const std::u16string& spelling)
    {
        if (m_names.size() <= name) {
            m_names.resize(name + 1, { kNotMade, 0 });
        }
        Utf8Name& utf8 = m_names[name];
        if (utf8.at == kNotMade) {
            utf8.at = m_nameBytes.size();
            appendUtf8(m_nameBytes, spelling);
            utf8.length = m_nameBytes.size() - utf8.at;
        }
        return std::string_view(m_nameBytes).substr(utf8.at, utf8.length);
    }

    struct Utf8Name {
        std::size_t at;
        std::size_t length;
    };
    static constexpr std::size_t kNotMade = SIZE_MAX;

    std::string m_out;
    std::size_t m_size = 0; // of m_out in use
    std::vector<Utf8Name> m_names;
    std::string m_nameBytes;
};

} // namespace tally::detail
