#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

struct ITaskbarList3;

// A window's progress on its taskbar button. Where the system has no taskbar to ask (an old
// system, a missing shell, Wine without one) it shows nothing and nothing fails.
class TaskbarProgress {
public:
    TaskbarProgress();
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // Shows steps done of total on window's button; nullopt shows only that work goes on. The
    // taskbar is told only what has changed since the last call.
    void show(HWND window, std::optional<std::uint32_t> steps, std::uint32_t total);
    // The button shows no progress.
    void hide(HWND window);

private:
    bool m_comInitialised = false;
    ITaskbarList3* m_taskbar = nullptr;
    bool m_shown = false;
    std::optional<std::uint32_t> m_steps; // what the button shows while m_shown
};
