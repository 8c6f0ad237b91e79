#pragma once

// What each window's dialog seam keeps, with no toolkit: per kind of dialog, the answers a test
// gave for the next dialogs; a record of every dialog answered; and whether a dialog without an
// answer fails the test at once. Each seam shows its own toolkit's dialogs around it.

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace window_rules {

template <class Shown, class OpenAnswer, class SaveAnswer, class BoxAnswer> struct DialogAnswers {
    std::deque<OpenAnswer> openAnswers;
    std::deque<SaveAnswer> saveAnswers;
    std::deque<BoxAnswer> messageBoxAnswers;
    std::vector<Shown> shown;
    std::function<void(const Shown&)> onShown;
    bool requireAnswers = false;

    // Keeps a dialog as it was answered, and lets the test look at the window behind it.
    void record(Shown dialog)
    {
        shown.push_back(std::move(dialog));
        if (onShown) {
            onShown(shown.back());
        }
    }

    // Answers queued but not used, of all kinds together.
    std::size_t pending() const { return openAnswers.size() + saveAnswers.size() + messageBoxAnswers.size(); }

    // Forgets the answers and the dialogs shown; whether answers are required stays.
    void reset()
    {
        const bool require = requireAnswers;
        *this = DialogAnswers {};
        requireAnswers = require;
    }
};

} // namespace window_rules
