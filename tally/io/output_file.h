#pragma once

#include <filesystem>
#include <string_view>

namespace tally {

// Creates or empties the file and writes bytes to it. Throws Error with "Cannot create file ..."
// or "Stream write error".
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes);

} // namespace tally
