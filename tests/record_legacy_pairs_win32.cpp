// Prints the Windows decoding of every pair of bytes of the double-byte code pages, as
// tests/data/legacy_pairs.txt keeps it: scripts/record-legacy-pairs.sh runs it under Wine.
// "record-legacy-pairs CODEPAGE FIRST" prints that one row in full instead.

#include "legacy_pairs.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// As the Windows build decodes a log: MultiByteToWideChar without flags.
std::u16string decode(unsigned codepage, std::string_view bytes)
{
    wchar_t units[8] {};
    const int length = ::MultiByteToWideChar(
        codepage, 0, bytes.data(), static_cast<int>(bytes.size()), units, static_cast<int>(std::size(units)));
    return std::u16string(units, units + (length > 0 ? length : 0));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3) {
        const auto codepage = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
        const auto first = static_cast<std::uint8_t>(std::strtoul(argv[2], nullptr, 16));
        std::fputs(test::pairRowText(first, [&](std::string_view bytes) { return decode(codepage, bytes); }).c_str(),
            stdout);
        return 0;
    }
    std::printf("# What the Windows build decodes each pair of bytes of a double-byte code page to, under Wine:\n"
                "# code page, first byte, and a hash of the row (tests/legacy_pairs.h). Made by\n"
                "# scripts/record-legacy-pairs.sh, which says how to make it again.\n");
    for (const unsigned codepage : test::kPairCodepages) {
        for (int first = 0x80; first < 0x100; ++first) {
            const std::uint64_t hash = test::pairRowHash(static_cast<std::uint8_t>(first),
                [&](std::string_view bytes) { return decode(codepage, bytes); });
            std::printf("%u %02X %016llX\n", codepage, first, static_cast<unsigned long long>(hash));
        }
    }
    return 0;
}
