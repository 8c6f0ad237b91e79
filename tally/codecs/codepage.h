#pragma once

#include <string>
#include <string_view>

namespace tally {

// The legacy code page: how a log without a byte-order mark is decoded and how the report is
// encoded. Logs written on Korean Windows use code page 949, hence the default off Windows.
class Codepage {
public:
    // Resolves a setting: a Windows code page number such as 949, 932, 1252 or 65001, or (off
    // Windows) an ICU converter name. Throws Error for a value that names no code page.
    static Codepage fromSetting(std::string_view setting);

    // The system's legacy code page: DONATION_TALLY_CODEPAGE when it is set, else the ANSI code
    // page on Windows and 949 elsewhere.
    static Codepage system();

    // The platform's identifier of the code page, such as "windows-949" for ICU or "949" on Windows.
    const std::string& id() const noexcept { return m_id; }

    // Encodes text for the report: a character the code page cannot hold becomes "?" (the code
    // page's default character), not a look-alike.
    std::string encode(std::u16string_view text) const;

private:
    explicit Codepage(std::string id) : m_id(std::move(id)) {}

    std::string m_id;
};

} // namespace tally
