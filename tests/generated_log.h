#pragma once

// A log of many donations for the windows' tests, the same on every run.

#include <cstdint>
#include <iterator>
#include <string>

namespace test {

// So many donations, under a few names and items (some differing only in case), each after a line
// of chat that names the giver.
inline std::u16string generatedDonationLog(int donations)
{
    const std::u16string names[] = { u"미나", u"하나", u"준호", u"MINA_K", u"mina_k", u"서연", u"지우", u"도윤" };
    const std::u16string items[] = { u"Rose", u"Gold Star", u"Potion", u"장미", u"하트", u"왕관", u"rose" };
    std::u16string text;
    std::uint32_t state = 12345;
    const auto next = [&state](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int i = 0; i < donations; ++i) {
        text += u"[" + names[next(std::size(names))] + u"] 안녕하세요\r\n";
        const std::string amount = std::to_string(next(2000)) + (next(4) == 0 ? ",000" : "");
        text += u"'" + items[next(std::size(items))] + u" " + std::u16string(amount.begin(), amount.end())
            + u"개' 기증 했습니다\r\n";
    }
    return text;
}

} // namespace test
