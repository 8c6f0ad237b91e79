// The line rules and amount parsing on arbitrary UTF-16: the input is read as little-endian code
// units, lone surrogates and all, since UTF-16 logs reach the rules unvalidated.

#include "tally/rules/donation_line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Aborting is what makes the fuzzer record the input as a crash.
void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

bool within(std::u16string_view part, std::u16string_view whole)
{
    // An empty part passes wherever it points, since a default view has no place in the line.
    // Otherwise the addresses are compared, so equal text held elsewhere fails.
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// The amount rules read straight from their description, with none of parseAmount's shortcuts:
// a sign, a radix prefix, then digits judged by how many significant ones there are.
std::optional<std::int32_t> referenceAmount(std::u16string_view text)
{
    // At most one sign is taken, and it comes before the prefix: "-$10" gives -16, while "$-10"
    // fails at the digit check.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::u16string_view rest = text.substr(i);
    int radix = 10;
    for (const std::u16string_view prefix : { u"0x", u"0X", u"$", u"x", u"X" }) {
        if (rest.substr(0, prefix.size()) == prefix) {
            radix = 16;
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    // A sign or prefix without digits, such as "-" or "0x", is no amount.
    if (rest.empty()) {
        return std::nullopt;
    }
    std::string digits;
    for (const char16_t c : rest) {
        const bool decimal = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!decimal && !(radix == 16 && hex)) {
            return std::nullopt;
        }
        digits.push_back(static_cast<char>(c));
    }
    // Leading zeros do not count towards the length. For "000" nothing is found, so the whole
    // string is erased and the value below becomes 0.
    digits.erase(0, digits.find_first_not_of('0'));
    // Eight hexadecimal digits fill 32 bits, and eleven significant decimal digits exceed the
    // range in any case. The limit also keeps std::stoll from throwing on overflow.
    if (digits.size() > (radix == 16 ? 8u : 10u)) {
        return std::nullopt;
    }
    const long long value = digits.empty() ? 0 : std::stoll(digits, nullptr, radix);
    if (radix == 16) {
        // Hexadecimal wraps to 32 bits instead of being refused: "0xFFFFFFFF" gives -1, and
        // "-0xFFFFFFFF" gives 1.
        const std::uint32_t bits = static_cast<std::uint32_t>(negative ? -value : value);
        return static_cast<std::int32_t>(bits);
    }
    const long long signedValue = negative ? -value : value;
    // Decimal is checked after the sign is applied, so "-2147483648" is accepted and "2147483648"
    // is not.
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(signedValue);
}

void checkAmount(std::u16string_view text)
{
    if (text.find(u' ') != std::u16string_view::npos) {
        return; // an amount comes after the last space: it never holds one
    }
    // Compares the optionals, so both must refuse the same texts as well as agree on the values.
    if (tally::parseAmount(text) != referenceAmount(text)) {
        fail("parseAmount disagrees with the reference");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An odd last byte is dropped, and inputs of zero or one byte test the empty line.
    std::u16string line(size / 2, u'\0');
    for (std::size_t k = 0; k < line.size(); ++k) {
        line[k] = static_cast<char16_t>(data[2 * k] | (data[2 * k + 1] << 8));
    }

    const tally::BracketStep bracket = tally::bracketStep(line);
    // The order of the brackets does not matter here: "]a[" counts as having both.
    const bool hasBrackets = line.find(u'[') != std::u16string::npos && line.find(u']') != std::u16string::npos;
    if (bracket.applied != hasBrackets) {
        fail("bracketStep applied to the wrong lines");
    }
    // The name must lie inside the rest, not merely inside the line, so the rest still includes
    // it.
    if (!within(bracket.rest, line) || !within(bracket.name, bracket.rest)
        || bracket.name.find(u']') != std::u16string_view::npos) {
        fail("bracketStep's parts are not where they belong");
    }
    if (!bracket.applied && bracket.rest.size() != line.size()) {
        fail("bracketStep shortened a line without brackets");
    }

    const std::optional<std::u16string_view> donation = tally::donationStep(bracket.rest);
    // The phrase is looked for in what bracketStep left, not in the full line.
    if (donation.has_value() != (bracket.rest.find(tally::kDonationPhrase) != std::u16string_view::npos)) {
        fail("donationStep judged the phrase wrongly");
    }
    if (donation) {
        if (!within(*donation, bracket.rest) || donation->find(u'\'') != std::u16string_view::npos) {
            fail("the donation text is not what stood between the apostrophes");
        }
        // The donation text is split once by itself and once through readDonationText, and both
        // ways must give the same key and amount.
        const tally::DonationParts parts = tally::splitDonationText(*donation);
        if (parts.amountText.find(u',') != std::u16string::npos || !within(parts.itemKey, *donation)) {
            fail("splitDonationText's parts are wrong");
        }
        checkAmount(parts.amountText);
        const tally::DonationValue value = tally::readDonationText(*donation);
        if (value.itemKey != parts.itemKey || value.amount != tally::parseAmount(parts.amountText)) {
            fail("readDonationText disagrees with splitDonationText and parseAmount");
        }
    }
    // The raw line is tried as an amount too, so the parser is reached without the fuzzer having
    // to find the donation phrase first.
    checkAmount(line);

    // The result is the index just past a space, with 0 kept for none: "a b" gives 2. A space at
    // the very start gives at least 1, so the two cases stay apart.
    const std::size_t at = tally::lastOccurrence(line, u" ");
    if (at > line.size() || (at == 0) != (line.find(u' ') == std::u16string::npos)
        || (at > 0 && line[at - 1] != u' ')) {
        fail("lastOccurrence found no space where there is one");
    }
    return 0;
}
