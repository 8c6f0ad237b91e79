#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

// The phrase that marks a donation line: "기증 했습니다".
inline constexpr std::u16string_view kDonationPhrase = u"\uAE30\uC99D \uD588\uC2B5\uB2C8\uB2E4";

namespace detail {

// The UTF-8 bytes of a text without surrogates, made by the compiler.
template <std::size_t Units>
struct Utf8Bytes {
    std::array<char, Units * 3> bytes {};
    std::size_t size = 0;

    constexpr explicit Utf8Bytes(std::u16string_view text)
    {
        for (const char16_t unit : text) {
            if (unit < 0x80) {
                bytes[size++] = static_cast<char>(unit);
            } else if (unit < 0x800) {
                bytes[size++] = static_cast<char>(0xC0 | (unit >> 6));
                bytes[size++] = static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                bytes[size++] = static_cast<char>(0xE0 | (unit >> 12));
                bytes[size++] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                bytes[size++] = static_cast<char>(0x80 | (unit & 0x3F));
            }
        }
    }

    constexpr std::string_view view() const { return { bytes.data(), size }; }
};

inline constexpr Utf8Bytes<kDonationPhrase.size()> kDonationPhraseUtf8Bytes(kDonationPhrase);

} // namespace detail

// The donation phrase in UTF-8, as the fast path looks for it in UTF-8 logs.
inline constexpr std::string_view kDonationPhraseUtf8 = detail::kDonationPhraseUtf8Bytes.view();

struct BracketStep {
    bool applied = false;        // the line holds both "[" and "]"
    std::u16string_view rest;    // the line after its first "[" (the whole line when not applied)
    std::u16string_view name;    // up to the first "]" of rest; empty when that "]" came before "["
};

// Takes the name from a line holding "[" and "]" in any order.
BracketStep bracketStep(std::u16string_view line);

// The donation text of a line holding the donation phrase: what stands between its first two
// apostrophes, less the last code unit. Empty when the quotes are missing or malformed.
// nullopt for a line that is not a donation line.
std::optional<std::u16string_view> donationStep(std::u16string_view line);

struct DonationParts {
    std::u16string_view itemKey; // before the last space
    std::u16string amountText;   // after the last space, every "," removed
};

// Splits donation text at its last space.
DonationParts splitDonationText(std::u16string_view donationText);

// What splitDonationText and parseAmount make of donation text, read without building the amount
// text for the usual amounts: digits, perhaps grouped with commas. An amount that does not parse
// is nullopt; splitDonationText then gives the text for the message.
struct DonationValue {
    std::u16string_view itemKey;
    std::optional<std::int32_t> amount;
};
DonationValue readDonationText(std::u16string_view donationText);

// The 1-based position where the last occurrence of pattern (not empty) in text begins, or 0.
std::size_t lastOccurrence(std::u16string_view text, std::u16string_view pattern);

// Reads an amount as it stands after the donation text's last space, so never with a space of
// its own: one optional sign, then decimal digits within the
// 32-bit range, or hexadecimal after "$", "x", "X", "0x" or "0X" with at most 32 significant
// bits read as two's complement. nullopt for anything else.
std::optional<std::int32_t> parseAmount(std::u16string_view text);

// The error message for an amount that does not parse.
std::u16string invalidAmountMessage(std::u16string_view amountText);

} // namespace tally
