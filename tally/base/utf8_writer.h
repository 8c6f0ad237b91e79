#pragma once

#include <string_view>

namespace tally {

// Writes text as UTF-8 to out, which has room for three bytes a unit, and returns the end; a lone
// surrogate becomes U+FFFD. For loops that convert many lines into one buffer (the fast path's
// echo lines); appendUtf8() and toUtf8() (text.h) do the same into a string.
char* writeUtf8(char* out, std::u16string_view text);

} // namespace tally
