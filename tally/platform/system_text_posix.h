#pragma once

#include <string>

namespace tally::platform {

// The system's words for an errno value, as the messages put them in the middle of a sentence:
// without trailing spaces, line breaks or full stops.
std::u16string systemErrorText(int errorNumber);

} // namespace tally::platform
