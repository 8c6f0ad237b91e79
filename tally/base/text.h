#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tally {

// Appends text as UTF-8; a lone surrogate becomes U+FFFD, since UTF-8 cannot carry it.
void appendUtf8(std::string& out, std::u16string_view text);
std::string toUtf8(std::u16string_view text);

// Decodes UTF-8 leniently: each invalid sequence becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);

// A path as the user reads it, for messages.
std::u16string pathText(const std::filesystem::path& path);

// Replaces every "%s" in pattern, in order, with the next argument.
std::u16string format(std::u16string_view pattern, std::initializer_list<std::u16string_view> args);

} // namespace tally
