#pragma once

#include <string>
#include <string_view>

namespace window_rules {

// Full Unicode lower case, with no language's special rules, as the platform maps it: ICU, or
// Windows itself. Used to order file names as a person reads them.
std::u16string toLower(std::u16string_view text);

} // namespace window_rules
