#pragma once

#include <windows.h>

#include <string>

namespace tally::platform {

// The system's words for a Win32 error, as the messages put them in the middle of a sentence:
// without trailing spaces, line breaks or full stops.
std::u16string systemErrorText(DWORD error);

} // namespace tally::platform
