/*
 * Drives the progress bar on a taskbar button through COM. The constructor leaves m_taskbar null
 * if any step fails, and show and hide then send nothing. m_shown and m_steps record what was last
 * sent.
 */
#include "app/win32/taskbar_progress.h"

#include <shobjidl.h>

TaskbarProgress::TaskbarProgress()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
        return;
    }
    // Each successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize.
    m_comInitialised = true;
    void* taskbar = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &taskbar))) {
        return;
    }
    m_taskbar = static_cast<ITaskbarList3*>(taskbar);
    if (FAILED(m_taskbar->HrInit())) {
        m_taskbar->Release();
        m_taskbar = nullptr;
    }
}

TaskbarProgress::~TaskbarProgress()
{
    if (m_taskbar != nullptr) {
        m_taskbar->Release();
    }
    if (m_comInitialised) {
        CoUninitialize();
    }
}

void TaskbarProgress::show(HWND window, std::optional<std::uint32_t> steps, std::uint32_t total)
{
    if (m_taskbar == nullptr || (m_shown && steps == m_steps)) {
        return;
    }
    if (!steps) {
        m_taskbar->SetProgressState(window, TBPF_INDETERMINATE);
    } else {
        // Needed only when coming from hidden or indeterminate: going from step 3 to 4 sends just
        // the value.
        if (!m_shown || !m_steps) {
            m_taskbar->SetProgressState(window, TBPF_NORMAL);
        }
        m_taskbar->SetProgressValue(window, *steps, total);
    }
    m_shown = true;
    m_steps = steps;
}

void TaskbarProgress::hide(HWND window)
{
    if (m_taskbar != nullptr && m_shown) {
        m_taskbar->SetProgressState(window, TBPF_NOPROGRESS);
    }
    // m_steps may keep its old value: with m_shown false the next show sends state and value
    // again.
    m_shown = false;
}
