#include "catalog/CatalogContent.h"

#include <algorithm>
#include <string>

void CatalogContent::GetTextField(int index, int offset, int length, DynString& out, bool stopAtLineFeed)
{
    DynString whole;
    GetItemText(index, whole);
    const std::string text = whole.Text() != nullptr ? whole.Text() : "";
    if (offset < 0 || length <= 1 || text.size() < static_cast<size_t>(offset)) {
        out = DynString("");
        return;
    }
    std::string field = text.substr(static_cast<size_t>(offset), static_cast<size_t>(length - 1));
    if (stopAtLineFeed) {
        const size_t feed = field.find('\n');
        if (feed != std::string::npos)
            field.resize(feed);
    }
    out = DynString(field.c_str());
}

int CatalogContent::SetTextField(int index, int offset, int length, const DynString& text, bool pad)
{
    if (!InRange(index) || offset < 0 || length <= 1 || offset + length > kEntryNoteOffset + kEntryNoteLength)
        return 0;
    DynString whole;
    GetItemText(index, whole);
    std::string buffer = whole.Text() != nullptr ? whole.Text() : "";
    // The fields before this one keep their places even when the text is
    // shorter: blanks fill the gap.
    if (buffer.size() < static_cast<size_t>(offset))
        buffer.resize(static_cast<size_t>(offset), ' ');
    std::string value = text.Text() != nullptr ? text.Text() : "";
    if (value.size() > static_cast<size_t>(length - 1))
        value.resize(static_cast<size_t>(length - 1));
    std::string field = value;
    if (pad) {
        // The line's end becomes a line feed and the rest of the field blanks.
        field += '\n';
        field.resize(static_cast<size_t>(length), ' ');
        const std::string rest =
            buffer.size() > static_cast<size_t>(offset + length) ? buffer.substr(static_cast<size_t>(offset + length)) : "";
        buffer = buffer.substr(0, static_cast<size_t>(offset)) + field + rest;
    } else {
        // The note runs to the end of the text.
        buffer = buffer.substr(0, static_cast<size_t>(offset)) + field;
    }
    return SetItemText(index, DynString(buffer.c_str()));
}
