#pragma once

#include <windows.h>

#include <string>

// Switches a named input method on while a control has the keyboard focus, and back to what was
// on before when it loses it. Only on a system with an East Asian locale, and only where that
// input method is installed; elsewhere it does nothing.
class InputMethodSwitch {
public:
    explicit InputMethodSwitch(std::wstring name);

    void focusGained();
    void focusLost();

private:
    std::wstring m_name;
    HKL m_before = nullptr; // the layout to go back to, while the named one is on
};
