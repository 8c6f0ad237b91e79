#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Text conversion as the operating system does it: ICU off Windows, the Win32 services on Windows.
// Code pages are named by an identifier of the platform's own (an ICU converter name, or a Windows
// code page number as text); Codepage hands it through.
namespace tally::platform {

// The identifier of the code page a setting names: a Windows code page number such as 949, 932,
// 1252 or 65001, or where the platform has them, a converter name. nullopt when it names none.
std::optional<std::string> codepageId(std::string_view setting);

// Where the system's legacy code page comes from.
// The environment variable that sets the code page of logs without a byte-order mark.
inline constexpr const char* kCodepageVariable = "DONATION_TALLY_CODEPAGE";

struct SystemCodepage {
    std::string setting;          // as codepageId() takes it
    const char* variable = nullptr; // the environment variable it was read from, if any
};
SystemCodepage systemCodepage();

// Decodes a stream of bytes to UTF-16. It carries a character split across two blocks over to the
// next, so where a block ends never changes the text.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Appends the text of bytes to out. last: no more bytes follow.
    virtual void decode(std::span<const char> bytes, bool last, std::u16string& out) = 0;
};

// The legacy code page without error checking: bytes that do not decode become the platform's
// replacement character, and nothing fails.
std::unique_ptr<Decoder> legacyDecoder(const std::string& id);

// UTF-8: each invalid sequence becomes U+FFFD.
std::unique_ptr<Decoder> utf8Decoder();

// Encodes text in the legacy code page; a character it cannot hold becomes "?" (the code page's
// default character), never a look-alike. (The few Windows code pages that take no such choice,
// the ISO-2022 and ISCII ones, still convert by their best fit.)
std::string encodeLegacy(const std::string& id, std::u16string_view text);

// Whether every character of the code page takes one or two bytes: only such code pages can be
// described by the fast path's table.
bool hasOneOrTwoByteCharacters(const std::string& id);

// Bytes decoded whole, with the index of the byte each unit's character began at.
struct DecodedBytes {
    std::u16string units;
    std::vector<std::int32_t> offsets;
};

// Decodes bytes whole as legacyDecoder() would, telling where each unit came from. The fast path
// learns its table of the code page from it. nullopt when the conversion fails.
std::optional<DecodedBytes> decodeWithOffsets(const std::string& id, std::string_view bytes);

} // namespace tally::platform
