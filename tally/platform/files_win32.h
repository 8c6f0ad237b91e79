#pragma once

#include "tally/platform/files.h"

#include <windows.h>

#include <cstddef>
#include <filesystem>

// What reading logs and replacing reports share on Windows.
namespace tally::platform::detail {

inline HANDLE handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

inline FileHandle fileHandle(HANDLE file) { return reinterpret_cast<FileHandle>(file); }

// ReadFile and WriteFile take a DWORD count.
inline constexpr std::size_t kMostAtOnce = 1u << 30;

// Whether a path names a named pipe: \\.\pipe\NAME, or \\HOST\pipe\NAME on another machine.
bool isPipePath(const std::filesystem::path& path);

} // namespace tally::platform::detail
