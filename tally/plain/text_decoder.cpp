#include "tally/plain/text_decoder.h"

#include "tally/error.h"
#include "tally/platform/codec.h"

#include <cstring>

namespace tally {

std::pair<LogEncoding, std::size_t> detectByteOrderMark(std::span<const char> start)
{
    const auto startsWith = [&](std::string_view mark) {
        return start.size() >= mark.size() && std::memcmp(start.data(), mark.data(), mark.size()) == 0;
    };
    if (startsWith("\xFF\xFE")) {
        return {LogEncoding::Utf16LE, 2};
    }
    if (startsWith("\xFE\xFF")) {
        return {LogEncoding::Utf16BE, 2};
    }
    if (startsWith("\xEF\xBB\xBF")) {
        return {LogEncoding::Utf8, 3};
    }
    return {LogEncoding::Legacy, 0};
}

TextDecoder::TextDecoder(LogEncoding encoding, const Codepage& codepage)
    : m_encoding(encoding)
{
    if (encoding == LogEncoding::Legacy) {
        m_decoder = platform::legacyDecoder(codepage.id());
    } else if (encoding == LogEncoding::Utf8) {
        m_decoder = platform::utf8Decoder();
    }
}

void TextDecoder::decode(std::span<const char> bytes, bool last, std::u16string& out)
{
    if (m_encoding == LogEncoding::Utf16LE || m_encoding == LogEncoding::Utf16BE) {
        decodeUtf16(bytes, out);
        if (last) {
            m_hasOddByte = false; // the odd last byte of the file is dropped
        }
        return;
    }

    m_decoder->decode(bytes, last, out);
}

void TextDecoder::decodeUtf16(std::span<const char> bytes, std::u16string& out)
{
    const bool littleEndian = m_encoding == LogEncoding::Utf16LE;
    const auto unit = [littleEndian](unsigned char first, unsigned char second) {
        return static_cast<char16_t>(littleEndian ? (first | (second << 8)) : ((first << 8) | second));
    };
    std::size_t i = 0;
    if (m_hasOddByte && !bytes.empty()) {
        out.push_back(unit(static_cast<unsigned char>(m_oddByte), static_cast<unsigned char>(bytes[0])));
        m_hasOddByte = false;
        i = 1;
    }
    const std::size_t pairs = (bytes.size() - i) / 2;
    const std::size_t start = out.size();
    out.resize(start + pairs);
    for (std::size_t k = 0; k < pairs; ++k, i += 2) {
        out[start + k] = unit(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]));
    }
    if (i < bytes.size()) {
        m_hasOddByte = true;
        m_oddByte = bytes[i];
    }
}

} // namespace tally
