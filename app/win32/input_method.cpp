/*
 * Puts a named input method in force while a control has the focus. focusGained finds its layout
 * among the installed ones and remembers the layout it replaces; focusLost restores that one.
 * m_before is set only after a successful switch, so focusLost otherwise changes nothing.
 */
#include "app/win32/input_method.h"

#include <imm.h>

#include <algorithm>
#include <vector>

namespace {

// The installed keyboard layout whose input method has this description; nullptr when none has.
HKL installedInputMethod(const std::wstring& name)
{
    const int count = GetKeyboardLayoutList(0, nullptr);
    std::vector<HKL> layouts(static_cast<std::size_t>(std::max(count, 0)));
    // The second call may fill fewer entries than the first counted; only those filled are kept.
    layouts.resize(static_cast<std::size_t>(GetKeyboardLayoutList(count, layouts.data())));
    for (HKL layout : layouts) {
        if (!ImmIsIME(layout)) {
            continue;
        }
        std::wstring description(256, L'\0');
        description.resize(ImmGetDescriptionW(layout, description.data(), static_cast<UINT>(description.size())));
        if (description == name) {
            return layout;
        }
    }
    return nullptr;
}

} // namespace

InputMethodSwitch::InputMethodSwitch(std::wstring name)
    : m_name(std::move(name))
{
}

void InputMethodSwitch::focusGained()
{
    if (GetSystemMetrics(SM_DBCSENABLED) == 0) {
        return; // not an East Asian system
    }
    HKL wanted = installedInputMethod(m_name);
    HKL current = GetKeyboardLayout(0);
    // When it is already on, m_before stays as it is, so a repeated focusGained keeps the layout
    // to return to.
    if (wanted == nullptr || wanted == current) {
        return;
    }
    if (ActivateKeyboardLayout(wanted, 0) != nullptr) {
        m_before = current;
    }
}

void InputMethodSwitch::focusLost()
{
    if (m_before != nullptr) {
        ActivateKeyboardLayout(m_before, 0);
        m_before = nullptr;
    }
}
