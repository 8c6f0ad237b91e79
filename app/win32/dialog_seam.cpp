#include "app/win32/dialog_seam.h"

#include "app/dialog_answers.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string_view>
#include <utility>

namespace {

using SeamState
    = window_rules::DialogAnswers<DialogSeam::Shown, std::optional<std::wstring>, std::optional<std::wstring>, int>;

SeamState& state()
{
    static SeamState seam;
    return seam;
}

// The type the next save dialog is given, as the user would choose it there.
std::optional<DWORD>& nextSaveType()
{
    static std::optional<DWORD> type;
    return type;
}

// The extension of the chosen type's first pattern ("xlsx" of "*.xlsx;"), if it names one.
std::wstring chosenTypeExtension(const OPENFILENAMEW& dialog)
{
    const wchar_t* part = dialog.lpstrFilter;
    if (part == nullptr || dialog.nFilterIndex == 0) {
        return {};
    }
    // Descriptions and patterns alternate: the chosen type's patterns follow 2 × index - 1 parts.
    for (DWORD k = 0; k < 2 * dialog.nFilterIndex - 1 && *part != L'\0'; ++k) {
        part += std::wcslen(part) + 1;
    }
    const std::wstring_view patterns(part);
    const std::wstring_view first = patterns.substr(0, patterns.find(L';'));
    if (first.size() < 3 || first.substr(0, 2) != L"*." || first.find_first_of(L"*?", 2) != std::wstring_view::npos) {
        return {};
    }
    return std::wstring(first.substr(2));
}

void record(DialogSeam::Shown shown) { state().record(std::move(shown)); }

[[noreturn]] void failUnanswered(const wchar_t* title)
{
    std::fwprintf(stderr, L"A dialog \"%ls\" opened without a queued answer\n", title != nullptr ? title : L"");
    std::fflush(stderr);
    // Not abort(): under Wine that may start a debugger that waits for someone.
    std::_Exit(3);
}

// The filter as one string, the NULs between its parts kept, its closing pair of NULs left off.
std::wstring filterText(const wchar_t* filter)
{
    if (filter == nullptr) {
        return {};
    }
    const wchar_t* end = filter;
    while (end[0] != L'\0' || end[1] != L'\0') {
        ++end;
    }
    return std::wstring(filter, end);
}

// A typed path as the dialog returns it: with the chosen type's extension, else the dialog's
// default one, when its name has none and a default is set, the way the system's dialog completes
// a name when it is confirmed.
std::wstring withDefaultExtension(const OPENFILENAMEW& dialog, std::wstring path)
{
    if (dialog.lpstrDefExt == nullptr || dialog.lpstrDefExt[0] == L'\0' || path.find(L'\0') != std::wstring::npos) {
        return path; // no default, or several files chosen at once
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return path; // a folder, which the dialog opens rather than names
    }
    const std::size_t nameStart = path.find_last_of(L"\\/");
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (nameStart != std::wstring::npos && dot < nameStart)) {
        const std::wstring typeExtension = chosenTypeExtension(dialog);
        path += L'.';
        path += typeExtension.empty() ? std::wstring(dialog.lpstrDefExt) : typeExtension;
    }
    return path;
}

std::wstring orEmpty(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

} // namespace

std::optional<std::wstring> DialogSeam::showFileDialog(OPENFILENAMEW& dialog, bool save)
{
    auto& answers = save ? state().saveAnswers : state().openAnswers;
    if (!answers.empty()) {
        std::optional<std::wstring> answer = std::move(answers.front());
        answers.pop_front();
        if (save && nextSaveType()) {
            dialog.nFilterIndex = *std::exchange(nextSaveType(), std::nullopt);
        }
        if (answer) {
            answer = withDefaultExtension(dialog, std::move(*answer));
        }
        record({ save ? Kind::SaveFile : Kind::OpenFile, dialog.hwndOwner, orEmpty(dialog.lpstrTitle),
            orEmpty(dialog.lpstrFile), filterText(dialog.lpstrFilter), orEmpty(dialog.lpstrInitialDir), dialog.Flags });
        if (answer && dialog.lpstrFile != nullptr && answer->size() + 1 < dialog.nMaxFile) {
            // Leaves the dialog as a confirmed one would, holding the chosen path, or the folder
            // and the names of several files, each ending in a NUL, and a NUL after the last.
            answer->copy(dialog.lpstrFile, answer->size());
            dialog.lpstrFile[answer->size()] = L'\0';
            dialog.lpstrFile[answer->size() + 1] = L'\0';
        }
        if (answer) {
            return std::wstring(answer->c_str());
        }
        return answer;
    }
    if (state().requireAnswers) {
        failUnanswered(dialog.lpstrTitle);
    }
    const BOOL confirmed = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!confirmed || dialog.lpstrFile == nullptr || dialog.lpstrFile[0] == L'\0') {
        return std::nullopt;
    }
    return std::wstring(dialog.lpstrFile);
}

int DialogSeam::showMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    auto& answers = state().messageBoxAnswers;
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        record({ Kind::MessageBox, owner, caption, text, {}, {}, type });
        return answer;
    }
    if (state().requireAnswers) {
        failUnanswered(caption.c_str());
    }
    return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

void DialogSeam::setNextOpenAnswer(std::optional<std::wstring> path) { state().openAnswers.push_back(std::move(path)); }

void DialogSeam::setNextOpenAnswer(const std::wstring& folder, const std::vector<std::wstring>& names)
{
    // As the dialog gives several files: the folder, then each name, NULs between them.
    std::wstring answer = folder;
    for (const std::wstring& name : names) {
        answer += L'\0';
        answer += name;
    }
    state().openAnswers.push_back(std::move(answer));
}

void DialogSeam::setNextSaveAnswer(std::optional<std::wstring> path) { state().saveAnswers.push_back(std::move(path)); }

void DialogSeam::setNextSaveType(DWORD filterIndex) { nextSaveType() = filterIndex; }

void DialogSeam::setNextMessageBoxAnswer(int button) { state().messageBoxAnswers.push_back(button); }

void DialogSeam::setRequireAnswers(bool require) { state().requireAnswers = require; }

void DialogSeam::setOnShown(std::function<void(const Shown&)> onShown) { state().onShown = std::move(onShown); }

const std::vector<DialogSeam::Shown>& DialogSeam::shown() { return state().shown; }

std::size_t DialogSeam::pendingAnswers() { return state().pending(); }

void DialogSeam::reset()
{
    state().reset();
    nextSaveType().reset();
}
