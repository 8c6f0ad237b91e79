#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UConverter;

namespace tally {

struct ConverterCloser {
    void operator()(UConverter* converter) const noexcept;
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// The legacy code page: how a log without a byte-order mark is decoded and how the report is
// encoded. Logs written on Korean Windows use code page 949, hence the default off Windows.
class Codepage {
public:
    // Resolves a setting: a Windows code page number such as 949, 932, 1252 or 65001, or an ICU
    // converter name. Throws Error for a value that names no converter.
    static Codepage fromSetting(std::string_view setting);

    // The system's legacy code page: the ANSI code page on Windows; elsewhere
    // DONATION_TALLY_CODEPAGE when it is set, else 949.
    static Codepage system();

    // The ICU converter name, such as "windows-949".
    const std::string& converterName() const noexcept { return m_converterName; }

    // A fresh converter: ICU converters carry state, so each stream gets its own.
    ConverterPtr openConverter() const;

    // Encodes text for the report: a character the code page cannot hold becomes "?".
    std::string encode(std::u16string_view text) const;

private:
    explicit Codepage(std::string converterName) : m_converterName(std::move(converterName)) {}

    std::string m_converterName;
};

} // namespace tally
