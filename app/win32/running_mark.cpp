#include "app/win32/running_mark.h"

// A named mutex, never waited on: it exists while any window holds a handle to it, and Windows
// closes the handle when the process ends, however it ends. Failing to make it costs only the
// installer's question, so the window starts all the same.
RunningMark::RunningMark()
    : m_mutex(CreateMutexW(nullptr, FALSE, runningMarkName))
{
}

RunningMark::~RunningMark()
{
    if (m_mutex != nullptr) {
        CloseHandle(m_mutex);
    }
}
