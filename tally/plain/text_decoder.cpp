/*
 * Decodes a log's blocks by the encoding fixed at construction: UTF-16 is paired into units here,
 * the rest goes to a platform decoder. Bytes left unfinished by one block wait for the next, so a
 * decoder serves one log, fed in order.
 */
#include "tally/plain/text_decoder.h"

#include "tally/base/error.h"
#include "tally/platform/codec.h"


namespace tally {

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
    // UTF-16 has no m_decoder, so it must return before the call below.
    if (isUtf16(m_encoding)) {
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
    const auto unit = [littleEndian](char first, char second) {
        return utf16Unit(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second), littleEndian);
    };
    std::size_t i = 0;
    if (m_hasOddByte && !bytes.empty()) {
        out.push_back(unit(m_oddByte, bytes[0]));
        m_hasOddByte = false;
        i = 1;
    }
    // With two blocks of 3 bytes, the first gives one unit and keeps a byte; the second completes
    // that unit and has (3 - 1) / 2 = 1 pair left.
    const std::size_t pairs = (bytes.size() - i) / 2;
    const std::size_t start = out.size();
    out.resize(start + pairs);
    for (std::size_t k = 0; k < pairs; ++k, i += 2) {
        out[start + k] = unit(bytes[i], bytes[i + 1]);
    }
    if (i < bytes.size()) {
        m_hasOddByte = true;
        m_oddByte = bytes[i];
    }
}

} // namespace tally
