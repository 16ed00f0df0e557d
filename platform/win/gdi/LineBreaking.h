// Word breaking of one paragraph, shared by DrawText (DT_WORDBREAK) and the
// multi-line edit control, so that text typed into an edit control breaks
// where the same text drawn in a rectangle of the same width does.
#pragma once

#include <cstddef>
#include <vector>

namespace vl::platform {

// One line of a broken paragraph, in character positions: [start, end) is
// the text without the spaces that end a soft line; the next line starts at
// `next` (after those spaces). `soft` is false for the paragraph's last line.
struct BrokenLine {
    size_t start = 0;
    size_t end = 0;
    size_t next = 0;
    bool soft = false;
};

// Greedy breaking of `count` characters to `width` pixels: a line ends at
// the last space that fits. A word wider than the whole line is broken
// between characters when `breakWords` is set (as an edit control does),
// else it stands alone on its line. Spaces that end the paragraph stay on
// its last line. `advance(i)` is the width of character i, `isSpace(i)`
// whether it is a space. An empty paragraph is one empty line.
template <typename Advance, typename IsSpace>
std::vector<BrokenLine> BreakParagraph(size_t count, int width, bool breakWords, Advance advance, IsSpace isSpace)
{
    std::vector<BrokenLine> lines;
    size_t at = 0;
    while (true) {
        size_t i = at;
        size_t lastSpace = static_cast<size_t>(-1);
        int w = 0;
        while (i < count) {
            const int adv = advance(i);
            const bool space = isSpace(i);
            if (space)
                lastSpace = i;
            if (w + adv > width && !space && i > at)
                break;
            w += adv;
            ++i;
        }
        if (i >= count) {
            lines.push_back(BrokenLine{at, count, count, false});
            return lines;
        }
        size_t lineEnd = i;
        if (lastSpace != static_cast<size_t>(-1) && lastSpace > at)
            lineEnd = lastSpace;
        else if (!breakWords)
            while (lineEnd < count && !isSpace(lineEnd))
                ++lineEnd; // one long word: kept whole
        size_t next = lineEnd;
        while (next < count && isSpace(next))
            ++next;
        if (next >= count) { // only spaces were left: they stay on this line
            lines.push_back(BrokenLine{at, count, count, false});
            return lines;
        }
        size_t end = lineEnd;
        while (end > at && isSpace(end - 1))
            --end;
        lines.push_back(BrokenLine{at, end, next, true});
        at = next;
    }
}

} // namespace vl::platform
