// The in-process clipboard.
#include "platform/win/Clipboard.h"

#include "platform/win/gdi/Gdi.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
    UINT format;
    HANDLE data;  // null: promised, not rendered yet
};

struct ClipboardState {
    bool open = false;
    HWND openedBy = nullptr;
    bool emptiedWhileOpen = false;
    HWND owner = nullptr;
    HWND rendering = nullptr;  // the owner while it answers WM_RENDERFORMAT
    std::vector<Entry> entries;
    std::vector<std::string> names;  // registered formats from 0xC000
};

ClipboardState& State()
{
    static ClipboardState state;
    return state;
}

void FreeData(UINT format, HANDLE data)
{
    if (data == nullptr)
        return;
    if (format == CF_BITMAP || format == CF_PALETTE) {
        DeleteObject(data);
        return;
    }
    if (GlobalFlags(data) != GMEM_INVALID_HANDLE)
        GlobalFree(data);
}

void FreeAll(ClipboardState& s)
{
    std::vector<Entry> entries;
    entries.swap(s.entries);
    for (const Entry& e : entries)
        FreeData(e.format, e.data);
}

Entry* FindEntry(ClipboardState& s, UINT format)
{
    for (Entry& e : s.entries)
        if (e.format == format)
            return &e;
    return nullptr;
}

bool SameName(const std::string& a, const char* b)
{
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

BOOL OpenClipboard(HWND owner)
{
    ClipboardState& s = State();
    if (s.open)
        return FALSE;
    if (owner != nullptr && !IsWindow(owner))
        return FALSE;
    s.open = true;
    s.openedBy = owner;
    s.emptiedWhileOpen = false;
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& s = State();
    if (!s.open)
        return FALSE;
    s.open = false;
    s.openedBy = nullptr;
    s.emptiedWhileOpen = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    ClipboardState& s = State();
    if (!s.open)
        return FALSE;
    HWND old = s.owner;
    if (old != nullptr && IsWindow(old))
        SendMessage(old, WM_DESTROYCLIPBOARD, 0, 0);
    FreeAll(s);
    s.owner = s.openedBy;
    s.emptiedWhileOpen = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    ClipboardState& s = State();
    bool rendering = s.rendering != nullptr;
    if (format == 0 || (!rendering && !(s.open && s.emptiedWhileOpen)))
        return nullptr;
    // A promise needs an owner that can keep it.
    if (data == nullptr && (s.owner == nullptr || !IsWindow(s.owner)))
        return nullptr;
    if (Entry* e = FindEntry(s, format)) {
        if (e->data != data)
            FreeData(format, e->data);
        e->data = data;
    } else {
        s.entries.push_back(Entry{format, data});
    }
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    ClipboardState& s = State();
    if (!s.open)
        return nullptr;
    Entry* e = FindEntry(s, format);
    if (e == nullptr)
        return nullptr;
    if (e->data == nullptr && s.rendering == nullptr && s.owner != nullptr && IsWindow(s.owner)) {
        s.rendering = s.owner;
        SendMessage(s.owner, WM_RENDERFORMAT, format, 0);
        s.rendering = nullptr;
        e = FindEntry(s, format);
    }
    return e != nullptr ? e->data : nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    return FindEntry(State(), format) != nullptr ? TRUE : FALSE;
}

int CountClipboardFormats()
{
    return static_cast<int>(State().entries.size());
}

UINT EnumClipboardFormats(UINT format)
{
    ClipboardState& s = State();
    if (!s.open)
        return 0;
    if (format == 0)
        return s.entries.empty() ? 0 : s.entries.front().format;
    for (size_t i = 0; i + 1 < s.entries.size(); ++i)
        if (s.entries[i].format == format)
            return s.entries[i + 1].format;
    return 0;
}

UINT RegisterClipboardFormat(LPCSTR name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    ClipboardState& s = State();
    for (size_t i = 0; i < s.names.size(); ++i)
        if (SameName(s.names[i], name))
            return kFirstRegisteredClipboardFormat + static_cast<UINT>(i);
    if (s.names.size() >= 0x3FFF)
        return 0;
    s.names.emplace_back(name);
    return kFirstRegisteredClipboardFormat + static_cast<UINT>(s.names.size() - 1);
}

int GetClipboardFormatName(UINT format, LPSTR name, int size)
{
    ClipboardState& s = State();
    if (name == nullptr || size <= 0 || format < kFirstRegisteredClipboardFormat ||
        format - kFirstRegisteredClipboardFormat >= s.names.size())
        return 0;
    const std::string& text = s.names[format - kFirstRegisteredClipboardFormat];
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(name, text.data(), n);
    name[n] = '\0';
    return static_cast<int>(n);
}

HWND GetClipboardOwner()
{
    HWND owner = State().owner;
    return owner != nullptr && IsWindow(owner) ? owner : nullptr;
}

HWND GetOpenClipboardWindow()
{
    ClipboardState& s = State();
    return s.open ? s.openedBy : nullptr;
}

namespace vl::platform {

void ClipboardWindowDestroyed(HWND hwnd)
{
    ClipboardState& s = State();
    if (hwnd == nullptr)
        return;
    if (s.openedBy == hwnd)
        s.openedBy = nullptr;
    if (s.owner != hwnd)
        return;
    bool promised = std::any_of(s.entries.begin(), s.entries.end(), [](const Entry& e) { return e.data == nullptr; });
    if (promised && IsWindow(hwnd) && s.rendering == nullptr) {
        s.rendering = hwnd;
        SendMessage(hwnd, WM_RENDERALLFORMATS, 0, 0);
        s.rendering = nullptr;
    }
    s.entries.erase(std::remove_if(s.entries.begin(), s.entries.end(), [](const Entry& e) { return e.data == nullptr; }),
                    s.entries.end());
    s.owner = nullptr;
}

void ResetClipboard()
{
    ClipboardState& s = State();
    FreeAll(s);
    s.open = false;
    s.openedBy = nullptr;
    s.emptiedWhileOpen = false;
    s.owner = nullptr;
    s.rendering = nullptr;
}

} // namespace vl::platform
