#pragma once

// Every pair of bytes of a double-byte code page, decoded alone: what the Windows build gives is
// kept in tests/data/legacy_pairs.txt (see scripts/record-legacy-pairs.sh), and the other builds'
// decoders are held to it. One line a first byte: a hash of what each second byte 0x01-0xFF after
// it decodes to, and of the first byte alone.

#include <cstdint>
#include <string>
#include <string_view>

namespace test {

// The code pages whose pairs are kept.
inline constexpr unsigned kPairCodepages[] = { 949, 932, 936, 950 };

// FNV-1a over the units of each decoding, each preceded by its length, so that where one decoding
// ends and the next begins counts too.
class PairHash {
public:
    void add(std::u16string_view units)
    {
        mix(units.size());
        for (const char16_t unit : units) {
            mix(unit);
        }
    }
    std::uint64_t value() const { return m_value; }

private:
    void mix(std::uint64_t value)
    {
        for (int k = 0; k < 4; ++k) {
            m_value = (m_value ^ ((value >> (16 * k)) & 0xFFFF)) * 0x100000001B3ULL;
        }
    }
    std::uint64_t m_value = 0xCBF29CE484222325ULL;
};

// The hash of the row of first byte: decode(bytes) is the text of bytes decoded alone.
template <class Decode> std::uint64_t pairRowHash(std::uint8_t first, const Decode& decode)
{
    PairHash hash;
    std::string bytes(2, static_cast<char>(first));
    for (int second = 1; second < 256; ++second) {
        bytes[1] = static_cast<char>(second);
        hash.add(decode(std::string_view(bytes)));
    }
    hash.add(decode(std::string_view(bytes).substr(0, 1)));
    return hash.value();
}

// The row itself, for a look at what differs: each second byte, in hex, and what it decodes to.
template <class Decode> std::string pairRowText(std::uint8_t first, const Decode& decode)
{
    std::string text;
    const auto hex = [&](unsigned value, int digits) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (int k = digits - 1; k >= 0; --k) {
            text += kDigits[(value >> (4 * k)) & 0xF];
        }
    };
    std::string bytes(2, static_cast<char>(first));
    for (int second = 0; second < 256; ++second) {
        bytes[1] = static_cast<char>(second);
        // Second byte 00 stands for the first byte alone.
        const std::u16string units = decode(std::string_view(bytes).substr(0, second == 0 ? 1 : 2));
        hex(static_cast<unsigned>(second), 2);
        text += ':';
        for (const char16_t unit : units) {
            text += ' ';
            hex(unit, 4);
        }
        text += '\n';
    }
    return text;
}

} // namespace test
