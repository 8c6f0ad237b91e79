#pragma once

#include <windows.h>

// The name of the mark a running window holds. The installer and the uninstaller look for it, so
// that they ask the user to close the window instead of leaving its files in use. Local\ keeps it
// to the user's own session, as the install is the user's own.
inline constexpr wchar_t runningMarkName[] = L"Local\\org.donationtally.donation-tally.window";

// Holds the running mark for as long as it lives; every window of the session holds it together.
class RunningMark {
public:
    RunningMark();
    ~RunningMark();
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    HANDLE m_mutex;
};
