/*
 * Gives the tests their bytes and files: text encoded as a log, whole files read and written in
 * binary so that line ends stay as they are, and a temporary folder that lives as long as its
 * object. A failed read or write throws, which ends the test there.
 */
#include "test_support.h"

#include "tally/codepage.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace test {

std::string encodeLog(std::u16string_view text, tally::LogEncoding encoding)
{
    std::string bytes;
    switch (encoding) {
    case tally::LogEncoding::Legacy:
        return cp949(text);
    case tally::LogEncoding::Utf8:
        return "\xEF\xBB\xBF" + tally::Codepage::fromSetting("65001").encode(text);
    case tally::LogEncoding::Utf16LE:
        bytes = "\xFF\xFE";
        // The low byte goes first, so U+C548 becomes 48 C5. Surrogate pairs need no care, being
        // two units already.
        for (const char16_t c : text) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        return bytes;
    case tally::LogEncoding::Utf16BE:
        bytes = "\xFE\xFF";
        for (const char16_t c : text) {
            bytes.push_back(static_cast<char>(c >> 8));
            bytes.push_back(static_cast<char>(c & 0xFF));
        }
        return bytes;
    }
    return bytes;
}

std::string cp949(std::u16string_view text)
{
    return tally::Codepage::fromSetting("949").encode(text);
}

std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since writing to an unopened stream leaves it failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string textLines(std::string_view lines)
{
    std::string out;
    for (const char c : lines) {
        // A line break that already has its \r is kept, so on Windows "a\nb\r\n" becomes
        // "a\r\nb\r\n".
        if (c == '\n' && kWindows && (out.empty() || out.back() != '\r')) {
            out += '\r';
        }
        out += c;
    }
    return out;
}

TempDir::TempDir()
{
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() / ("donation-tally-test-" + std::to_string(random()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    // A destructor must not throw, so a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace test
