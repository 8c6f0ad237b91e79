#pragma once

#include <string>
#include <string_view>

namespace tally::platform {

// A key for matching text regardless of letter case: two texts get equal keys exactly when the
// platform calls them equal ignoring case. Only equality of keys means anything.
std::u16string caseKey(std::u16string_view text);

} // namespace tally::platform
