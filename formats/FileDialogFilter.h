// The type list of the file dialogs (Open, Save As, the folder chooser):
// pairs of a description and a pattern, each ended by a zero, the list ended
// by one more zero.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"
#include "services/EngineServices.h"

// Appends one row: the description is the resource text (at most 63
// characters); a missing text would end the list early, so the pattern
// stands in for it, cut to `standInLimit` characters.
inline void AppendFileFilterRow(std::string* filter, UINT description, const std::string& pattern,
                                size_t standInLimit = std::string::npos)
{
    constexpr int kDescriptionLimit = 64; // 63 characters and the zero
    std::string text = LoadResourceText(description, kDescriptionLimit);
    if (text.empty())
        text = pattern.substr(0, standInLimit);
    *filter += text;
    *filter += '\0';
    *filter += pattern;
    *filter += '\0';
}
