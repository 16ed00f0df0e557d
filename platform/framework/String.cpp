/*
 * Implements the string operations over one std::string, with int positions and lengths counted in
 * bytes. Positions and counts out of range are clamped, ignored or answered with -1, and a null
 * text argument mostly counts as empty, so callers need few checks of their own. Format builds its
 * result in a separate string before replacing the old one. The AfxFormatString functions load a
 * pattern with LoadString and fill in its numbered places in a single pass.
 */
#include "platform/framework/String.h"

#include "platform/framework/Module.h"
#include "platform/win/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

int CString::Compare(const char* o) const
{
    return std::strcmp(s_.c_str(), o != nullptr ? o : "");
}

int CString::CompareNoCase(const char* o) const
{
    return ::strcasecmp(s_.c_str(), o != nullptr ? o : "");
}

// Cuts by bytes, so a count that falls inside a multi-byte UTF-8 character splits it.
CString CString::Left(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(s_.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const
{
    // The full length is more than can remain after `first`; the other Mid clamps it to the rest.
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, GetLength());
    // Clamped after `first`, whose final value sets what remains: Mid(4, 10) of "abcdef" gives
    // "ef", and Mid(9, 2) gives an empty string.
    count = std::clamp(count, 0, GetLength() - first);
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || start > GetLength())
        return -1;
    size_t at = s_.find(ch, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub, int start) const
{
    // A start equal to the length is allowed; an empty `sub` is then found there.
    if (sub == nullptr || start < 0 || start > GetLength())
        return -1;
    size_t at = s_.find(sub, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const
{
    size_t at = s_.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* set) const
{
    if (set == nullptr)
        return -1;
    size_t at = s_.find_first_of(set);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

void CString::MakeUpper()
{
    for (char& c : s_)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void CString::MakeLower()
{
    for (char& c : s_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void CString::TrimLeft()
{
    size_t i = 0;
    while (i < s_.size() && std::isspace(static_cast<unsigned char>(s_[i])))
        ++i;
    s_.erase(0, i);
}

void CString::TrimRight()
{
    while (!s_.empty() && std::isspace(static_cast<unsigned char>(s_.back())))
        s_.pop_back();
}

int CString::Replace(const char* oldText, const char* newText)
{
    // An empty text would match at every position and the loop would not end.
    if (oldText == nullptr || *oldText == '\0')
        return 0;
    std::string with = newText != nullptr ? newText : "";
    size_t len = std::strlen(oldText);
    int n = 0;
    // The search goes on behind the inserted text, so replacing "a" by "aa" ends: "aba" becomes
    // "aabaa" and the result is 2.
    for (size_t at = s_.find(oldText); at != std::string::npos; at = s_.find(oldText, at + with.size())) {
        s_.replace(at, len, with);
        ++n;
    }
    return n;
}

int CString::Remove(char ch)
{
    size_t before = s_.size();
    s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
    return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, const char* text)
{
    // A negative index inserts at the front, one past the end appends.
    index = std::clamp(index, 0, GetLength());
    if (text != nullptr)
        s_.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    // A count that reaches past the end deletes up to the end; a bad index or count changes
    // nothing.
    if (index >= 0 && index < GetLength() && count > 0)
        s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args)
{
    va_list copy;
    // The first vsnprintf uses up the list it is given, so the measuring pass works on a copy and
    // the writing pass on the original.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        s_.clear();
        return;
    }
    // One byte more than the measured length, for the terminator that vsnprintf writes; the resize
    // below removes it again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    // Replaced last, so an argument may point into this string's own text.
    s_ = std::move(out);
}

BOOL CString::LoadString(UINT id)
{
    char buffer[4096];
    int n = ::LoadString(AfxGetResourceHandle(), id, buffer, sizeof buffer);
    s_.assign(buffer, static_cast<size_t>(n > 0 ? n : 0));
    // An existing but empty string also gives FALSE.
    return n > 0;
}

char* CString::GetBuffer(int minLength)
{
    // Makes the string longer but not shorter. The added zero bytes count in GetLength until
    // ReleaseBuffer cuts them off.
    if (minLength > GetLength())
        s_.resize(static_cast<size_t>(minLength));
    return s_.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0)
        newLength = static_cast<int>(std::strlen(s_.c_str()));
    // Can shorten the string but not lengthen it, so a length beyond the buffer is cut to the
    // present one.
    s_.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}

char* CString::GetBufferSetLength(int length)
{
    // Unlike GetBuffer, this also shortens the string.
    s_.resize(static_cast<size_t>(std::max(length, 0)));
    return s_.data();
}

namespace {

void FormatStrings(CString& out, UINT id, const char* const* texts, int count)
{
    CString pattern;
    pattern.LoadString(id);
    std::string result;
    const char* p = pattern;
    while (*p != '\0') {
        // Accepts digits up to `count`: with one text, "%2" is copied as it stands. Inserted text
        // is not searched again, so a "%1" inside a file name stays.
        if (p[0] == '%' && p[1] >= '1' && p[1] < '1' + count) {
            const char* t = texts[p[1] - '1'];
            result += t != nullptr ? t : "";
            p += 2;
        } else {
            result += *p++;
        }
    }
    // Assigned at the end, so a text may point into `out`. A missing resource leaves the pattern,
    // and with it the result, empty.
    out = CString(result);
}

} // namespace

void AfxFormatString1(CString& out, UINT id, const char* text1)
{
    const char* texts[] = {text1};
    FormatStrings(out, id, texts, 1);
}

void AfxFormatString2(CString& out, UINT id, const char* text1, const char* text2)
{
    const char* texts[] = {text1, text2};
    FormatStrings(out, id, texts, 2);
}
