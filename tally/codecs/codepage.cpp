/*
 * Resolves a setting to the platform's code page id, which encode() passes to the platform's
 * encoder.
 */
#include "tally/codecs/codepage.h"

#include "tally/base/error.h"
#include "tally/base/text.h"
#include "tally/platform/codec.h"

namespace tally {

Codepage Codepage::fromSetting(std::string_view setting)
{
    std::optional<std::string> id = platform::codepageId(setting);
    if (!id) {
        throw Error(format(u"Unknown code page \"%s\"", {fromUtf8(setting)}));
    }
    return Codepage(std::move(*id));
}

Codepage Codepage::system()
{
    const platform::SystemCodepage system = platform::systemCodepage();
    try {
        return fromSetting(system.setting);
    } catch (const Error& error) {
        // With no variable to name, the error passes unchanged; otherwise the variable's name ends
        // the message.
        if (system.variable == nullptr) {
            throw;
        }
        throw Error(error.message() + u" in " + fromUtf8(system.variable));
    }
}

std::string Codepage::encode(std::u16string_view text) const
{
    // m_id comes from fromSetting(), so codepageId() has accepted it.
    return platform::encodeLegacy(m_id, text);
}

} // namespace tally
