// The answers a test gives, in order, to the modal windows it expects: each
// turn acts on one window (sets its items, presses its buttons). A test
// installs a responder that hands each modal window to AnswerNext.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "platform/win/User.h"

namespace vl::test {

class DialogTurns {
public:
    using Turn = std::function<void(HWND modal)>;

    void Push(Turn turn) { turns_.push_back(std::move(turn)); }
    bool Empty() const { return turns_.empty(); }
    size_t Left() const { return turns_.size(); }
    void Clear() { turns_.clear(); }

    // Takes the next turn for the window and answers true; with none left
    // the window is cancelled (IDCANCEL) and false comes back, for a test
    // that expected no window to say so.
    bool AnswerNext(HWND modal);

private:
    std::deque<Turn> turns_;
};

// Presses and releases the mouse on a spin control's up or down arrow, as a
// click there does.
void ClickSpinArrow(HWND spin, bool up);

} // namespace vl::test
