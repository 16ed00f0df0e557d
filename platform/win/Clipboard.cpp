// The in-process clipboard.
#include "platform/win/Clipboard.h"

#include "platform/win/gdi/Gdi.h"
#include "platform/win/Memory.h"
#include "platform/win/Presenter.h"
#include "platform/win/TextEncoding.h"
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
    // One text format read as the other (CF_TEXT from CF_UNICODETEXT or the
    // reverse), made on first read and freed with the content.
    std::vector<Entry> converted;
    std::vector<std::string> names;  // registered formats from 0xC000

    // The desktop's side. `desktopText` is the text last exchanged with the
    // desktop clipboard, in its form (line feeds); text found there that
    // differs was copied by another program.
    bool desktopChanged = true;
    std::string desktopText;
    bool desktopTextOurs = false;  // this program put `desktopText` there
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

void FreeConverted(ClipboardState& s)
{
    std::vector<Entry> converted;
    converted.swap(s.converted);
    for (const Entry& e : converted)
        FreeData(e.format, e.data);
}

void FreeAll(ClipboardState& s)
{
    std::vector<Entry> entries;
    entries.swap(s.entries);
    for (const Entry& e : entries)
        FreeData(e.format, e.data);
    FreeConverted(s);
}

Entry* FindEntry(ClipboardState& s, UINT format)
{
    for (Entry& e : s.entries)
        if (e.format == format)
            return &e;
    return nullptr;
}

// ---- Text formats ------------------------------------------------------------

bool IsText(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }
UINT OtherText(UINT format) { return format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT; }

HGLOBAL BlockOf(const void* bytes, size_t size)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    void* p = mem != nullptr ? GlobalLock(mem) : nullptr;
    if (p == nullptr) {
        if (mem != nullptr)
            GlobalFree(mem);
        return nullptr;
    }
    std::memcpy(p, bytes, size);
    GlobalUnlock(mem);
    return mem;
}

// A text block as UTF-8: up to its terminator or the end of the block,
// whichever comes first.
bool ReadText(UINT format, HANDLE data, std::string* text)
{
    const void* p = data != nullptr ? GlobalLock(data) : nullptr;
    if (p == nullptr)
        return false;
    const size_t size = GlobalSize(data);
    if (format == CF_TEXT) {
        const auto* chars = static_cast<const char*>(p);
        text->assign(chars, strnlen(chars, size));
    } else {
        std::u16string units(size / 2, u'\0');
        std::memcpy(units.data(), p, units.size() * 2);
        units.resize(std::min(units.size(), units.find(u'\0')));
        *text = vl::platform::Utf16ToUtf8(units);
    }
    GlobalUnlock(data);
    return true;
}

HGLOBAL MakeText(UINT format, const std::string& text)
{
    if (format == CF_TEXT)
        return BlockOf(text.c_str(), text.size() + 1);
    const std::u16string units = vl::platform::Utf8ToUtf16(text);
    return BlockOf(units.c_str(), (units.size() + 1) * 2);
}

// The desktop ends lines with line feeds, the clipboard's text with CR LF.
std::string ToDesktopLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

std::string FromDesktopLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// The clipboard's text as it stands, from either format; false when neither
// holds rendered text.
bool CurrentText(ClipboardState& s, std::string* text)
{
    for (UINT format : {CF_TEXT, CF_UNICODETEXT})
        if (Entry* e = FindEntry(s, format); e != nullptr && e->data != nullptr)
            return ReadText(format, e->data, text);
    return false;
}

// Text another program copied replaces the content, as its copying would
// have on a desktop with one clipboard. Looked at only while the clipboard
// is closed, so nobody's session changes under them.
void TakeDesktopText(ClipboardState& s)
{
    if (!s.desktopChanged || s.open || s.rendering != nullptr)
        return;
    std::string text;
    if (!vl::platform::CurrentPresenter().DesktopClipboardText(&text))
        return;
    s.desktopChanged = false;
    text.resize(std::min(text.size(), text.find('\0')));
    // Text that vanished means another program copied something that is not
    // text; what the program holds stays until it is replaced.
    if (text.empty() || text == s.desktopText)
        return;
    HGLOBAL block = MakeText(CF_TEXT, FromDesktopLines(text));
    if (block == nullptr)
        return;
    HWND old = s.owner;
    if (old != nullptr && IsWindow(old))
        SendMessage(old, WM_DESTROYCLIPBOARD, 0, 0);
    FreeAll(s);
    s.owner = nullptr;
    s.entries.push_back(Entry{CF_TEXT, block});
    s.desktopText = text;
    s.desktopTextOurs = false;
}

// The clipboard's content was replaced: its text goes to the desktop; other
// content clears the desktop's text; emptying alone withdraws only the text
// this program put there, and leaves another program's alone.
void GiveDesktopText(ClipboardState& s)
{
    vl::platform::Presenter& presenter = vl::platform::CurrentPresenter();
    std::string text;
    if (CurrentText(s, &text)) {
        text = ToDesktopLines(text);
    } else if (s.entries.empty()) {
        std::string shown;
        if (!s.desktopTextOurs || !presenter.DesktopClipboardText(&shown) || shown != s.desktopText)
            return;
    }
    presenter.SetDesktopClipboardText(text);
    s.desktopText = text;
    s.desktopTextOurs = true;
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
    TakeDesktopText(s);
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
    const bool replaced = s.emptiedWhileOpen;
    s.open = false;
    s.openedBy = nullptr;
    s.emptiedWhileOpen = false;
    if (replaced)
        GiveDesktopText(s);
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
    if (IsText(format))
        FreeConverted(s);
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    ClipboardState& s = State();
    if (!s.open)
        return nullptr;
    Entry* e = FindEntry(s, format);
    if (e == nullptr && IsText(format) && FindEntry(s, OtherText(format)) != nullptr) {
        // Only the other text format was given: read it as this one.
        for (const Entry& c : s.converted)
            if (c.format == format)
                return c.data;
        std::string text;
        if (!ReadText(OtherText(format), GetClipboardData(OtherText(format)), &text))
            return nullptr;
        HGLOBAL block = MakeText(format, text);
        if (block != nullptr)
            s.converted.push_back(Entry{format, block});
        return block;
    }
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
    ClipboardState& s = State();
    TakeDesktopText(s);
    if (FindEntry(s, format) != nullptr)
        return TRUE;
    return IsText(format) && FindEntry(s, OtherText(format)) != nullptr ? TRUE : FALSE;
}

int CountClipboardFormats()
{
    ClipboardState& s = State();
    TakeDesktopText(s);
    return static_cast<int>(s.entries.size());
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
    s.desktopChanged = true;
    s.desktopText.clear();
    s.desktopTextOurs = false;
}

void DesktopClipboardChanged() { State().desktopChanged = true; }

} // namespace vl::platform
