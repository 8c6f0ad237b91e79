/*
 * Takes a donation line apart in steps: bracketStep() cuts out the name, donationStep() the quoted
 * text, and that text is split at its last space into item key and amount. readDonationText() does
 * the split and the number in one go, trying plainDigits() first and falling back to
 * splitDonationText() and parseAmount(), so both routes must agree on every amount. The views
 * returned point into the caller's text, which must outlive them.
 */
#include "tally/rules/donation_line.h"

#include "tally/base/text.h"

namespace tally {

namespace {

constexpr auto npos = std::u16string_view::npos;

} // namespace

BracketStep bracketStep(std::u16string_view line)
{
    const std::size_t open = line.find(u'[');
    if (open == npos || line.find(u']') == npos) {
        return {false, line, {}};
    }
    const std::u16string_view rest = line.substr(open + 1);
    const std::size_t close = rest.find(u']');
    // A "]" only before the "[" leaves the name empty.
    return {true, rest, close == npos ? std::u16string_view() : rest.substr(0, close)};
}

std::optional<std::u16string_view> donationStep(std::u16string_view line)
{
    if (line.find(kDonationPhrase) == npos) {
        return std::nullopt;
    }
    const std::size_t open = line.find(u'\'');
    if (open == npos) {
        return std::u16string_view();
    }
    const std::u16string_view quoted = line.substr(open + 1);
    const std::size_t close = quoted.find(u'\'');
    // The unit right before the closing apostrophe (the counter word, such as "개") is dropped.
    if (close == npos || close < 2) {
        return std::u16string_view();
    }
    // From "'gold 1,200개'" this leaves "gold 1,200". At least one unit remains, since close is 2
    // or more here.
    return quoted.substr(0, close - 1);
}

namespace {

// Most amounts are one to nine plain digits, which cannot overflow: read at once, without the
// full rules. skipCommas: the text still holds its digit group marks. nullopt for anything else,
// which parseAmount() reads by the full rules.
std::optional<std::int32_t> plainDigits(std::u16string_view text, bool skipCommas)
{
    std::uint32_t value = 0; // wraps harmlessly past nine digits, which are then refused
    std::size_t digits = 0;
    bool plain = true;
    for (const char16_t c : text) {
        if (skipCommas && c == u',') {
            continue;
        }
        // A character below "0" wraps around in the subtraction that follows; that does no harm,
        // because plain is already false and the value gets thrown away.
        plain &= c >= u'0' && c <= u'9';
        value = value * 10 + static_cast<std::uint32_t>(c - u'0');
        ++digits;
    }
    // Nine digits reach at most 999999999, well within 32 bits. Leading zeros count too:
    // "0000000001" is refused here, and parseAmount() then reads it as 1.
    if (!plain || digits == 0 || digits > 9) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

DonationParts splitDonationText(std::u16string_view donationText)
{
    const std::size_t space = lastOccurrence(donationText, u" ");
    DonationParts parts;
    // space is 1-based, so it is also the index just after the space: "gold 1200" gives 5, the key
    // "gold" and the amount "1200". Without a space it is 0, the key is empty and the whole text
    // is the amount.
    parts.itemKey = space > 1 ? donationText.substr(0, space - 1) : std::u16string_view();
    const std::u16string_view amount = donationText.substr(space);
    parts.amountText.reserve(amount.size());
    for (const char16_t c : amount) {
        if (c != u',') {
            parts.amountText.push_back(c);
        }
    }
    return parts;
}

DonationValue readDonationText(std::u16string_view donationText)
{
    const std::size_t space = lastOccurrence(donationText, u" ");
    DonationValue value;
    value.itemKey = space > 1 ? donationText.substr(0, space - 1) : std::u16string_view();
    value.amount = plainDigits(donationText.substr(space), true);
    if (!value.amount) {
        // Reached by signs, hexadecimal, ten digits or more, and malformed text. The commas have
        // to go first, as parseAmount() accepts none.
        value.amount = parseAmount(splitDonationText(donationText).amountText);
    }
    return value;
}

std::size_t lastOccurrence(std::u16string_view text, std::u16string_view pattern)
{
    const std::size_t at = text.rfind(pattern);
    return at == npos ? 0 : at + 1;
}

std::optional<std::int32_t> parseAmount(std::u16string_view text)
{
    if (const std::optional<std::int32_t> value = plainDigits(text, false)) {
        return value;
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    const std::u16string_view rest = text.substr(i);
    std::size_t digitsAt = 0;
    bool hex = false;
    if (rest.starts_with(u"0x") || rest.starts_with(u"0X")) {
        hex = true;
        digitsAt = 2;
    } else if (rest.starts_with(u"$") || rest.starts_with(u"x") || rest.starts_with(u"X")) {
        hex = true;
        digitsAt = 1;
    }
    const std::u16string_view digits = rest.substr(digitsAt);
    // A lone sign or prefix, such as "-" or "$", is no number.
    if (digits.empty()) {
        return std::nullopt;
    }

    std::uint64_t value = 0;
    if (hex) {
        for (const char16_t c : digits) {
            unsigned digit;
            if (c >= u'0' && c <= u'9') {
                digit = c - u'0';
            } else if (c >= u'a' && c <= u'f') {
                digit = c - u'a' + 10;
            } else if (c >= u'A' && c <= u'F') {
                digit = c - u'A' + 10;
            } else {
                return std::nullopt;
            }
            value = value * 16 + digit;
            // Checked after each digit, so value never nears the 64-bit limit however long the
            // text is, and leading zeros cost nothing.
            if (value > 0xFFFFFFFFull) {
                return std::nullopt;
            }
        }
        // The bits are a two's-complement value; "-" negates it modulo 2^32.
        auto bits = static_cast<std::uint32_t>(value);
        if (negative) {
            bits = 0u - bits;
        }
        // "$FFFFFFFF" thus reads as -1, and "-$FFFFFFFF" as 1.
        return static_cast<std::int32_t>(bits);
    }

    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
        // The limit is one above the largest positive value, since "-2147483648" is valid; the
        // same digits without the minus are refused after the loop.
        if (value > 0x80000000ull) {
            return std::nullopt;
        }
    }
    if (!negative && value > 0x7FFFFFFFull) {
        return std::nullopt;
    }
    // Negated in 64 bits, because 2147483648 itself does not fit a signed 32-bit number.
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value));
}

std::u16string invalidAmountMessage(std::u16string_view amountText)
{
    return format(u"''%s'' is not a valid integer value", {amountText});
}

} // namespace tally
