/*
 * Builds an error whose what() is the UTF-16 message in UTF-8.
 */
#include "tally/base/error.h"

#include "tally/base/text.h"

namespace tally {

// The base is initialised first, so message is converted before it is moved.
Error::Error(std::u16string message)
    : std::runtime_error(toUtf8(message))
    , m_message(std::move(message))
{
}

} // namespace tally
