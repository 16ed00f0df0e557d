// Dropped files: the HDROP block, its readers and the delivery of a drop to
// the window under it.
#include "platform/win/DropFiles.h"

#include "platform/win/Memory.h"
#include "platform/win/Rect.h"
#include "platform/win/TextEncoding.h"
#include "platform/win/User.h"

#include <algorithm>
#include <cstring>

namespace {

// Packs file names into a global memory block, a DROPFILES header followed by a zero-separated
// list, and reads such blocks back. DropFilesAt finds the window that accepts drops, has
// CreateDropFiles build the block and posts it with WM_DROPFILES; the receiver queries it and ends
// with DragFinish, which frees it. An HDROP is simply the block's HGLOBAL under another type. No
// parsed state is kept: each query walks the block again through ReadDropFiles, so a malformed one
// gives 0 or FALSE.
constexpr UINT kCountFiles = 0xFFFFFFFF;

HGLOBAL Block(HDROP drop) { return reinterpret_cast<HGLOBAL>(drop); }

// The names of a dropped-file block as UTF-8, or false when the block is not
// one: too small for its header, a list starting outside it, or a list that
// runs to its end without the closing zero.
bool ReadDropFiles(HDROP drop, DROPFILES* header, std::vector<std::string>* names)
{
    HGLOBAL mem = Block(drop);
    if (mem == nullptr || GlobalFlags(mem) == GMEM_INVALID_HANDLE)
        return false;
    const size_t size = GlobalSize(mem);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(mem));
    if (bytes == nullptr)
        return false;
    // From here failures only clear ok instead of returning, so that every path reaches the
    // GlobalUnlock below.
    bool ok = size >= sizeof(DROPFILES);
    DROPFILES h{};
    if (ok) {
        std::memcpy(&h, bytes, sizeof h);
        // An offset equal to size passes here, but the loop then finds no closing zero and rejects
        // the block.
        ok = h.pFiles >= sizeof(DROPFILES) && h.pFiles <= size;
    }
    const size_t unit = h.fWide ? 2 : 1;
    size_t at = h.pFiles;
    while (ok) {
        // One name up to its zero unit; an empty name ends the list.
        std::u16string wide;
        std::string narrow;
        bool ended = false;
        for (; at + unit <= size; at += unit) {
            // Wide units are put together from bytes, low byte first, so the list may start at an
            // odd offset: 0x41 0x00 gives 0x0041.
            const unsigned value = unit == 2 ? static_cast<unsigned>(bytes[at] | (bytes[at + 1] << 8)) : bytes[at];
            if (value == 0) {
                ended = true;
                at += unit;
                break;
            }
            if (unit == 2)
                wide += static_cast<char16_t>(value);
            else
                narrow += static_cast<char>(value);
        }
        // Names read before this point stay in the caller's vector, so the result must be tested
        // before they are used.
        if (!ended) {
            ok = false;
            break;
        }
        if (wide.empty() && narrow.empty())
            break;
        if (names != nullptr)
            names->push_back(unit == 2 ? vl::platform::Utf16ToUtf8(wide) : narrow);
    }
    GlobalUnlock(mem);
    if (ok && header != nullptr)
        *header = h;
    return ok;
}

} // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    if (!IsWindow(hwnd))
        return;
    const auto ex = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
    SetWindowLong(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(accept ? ex | WS_EX_ACCEPTFILES : ex & ~WS_EX_ACCEPTFILES));
}

UINT DragQueryFile(HDROP drop, UINT index, LPSTR file, UINT size)
{
    std::vector<std::string> names;
    if (!ReadDropFiles(drop, nullptr, &names))
        return 0;
    if (index == kCountFiles)
        return static_cast<UINT>(names.size());
    if (index >= names.size())
        return 0;
    const std::string& name = names[index];
    if (file == nullptr)
        return static_cast<UINT>(name.size());
    if (size == 0)
        return 0;
    // Room is kept for the zero: with size 4, "abcdef" is cut to "abc" and 3 is returned. The cut
    // counts bytes and can split a UTF-8 character.
    const size_t n = std::min(name.size(), static_cast<size_t>(size) - 1);
    std::memcpy(file, name.data(), n);
    file[n] = '\0';
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* pt)
{
    DROPFILES h{};
    if (pt == nullptr || !ReadDropFiles(drop, &h, nullptr))
        return FALSE;
    *pt = h.pt;
    // The point is filled in either way; FALSE only says that it lies outside the client area.
    return h.fNC ? FALSE : TRUE;
}

void DragFinish(HDROP drop)
{
    if (drop != nullptr)
        GlobalFree(Block(drop));
}

namespace vl::platform {

HDROP CreateDropFiles(const std::vector<std::string>& files, POINT pt, bool nonClient)
{
    // The extra byte is the empty name that ends the list: "a" and "bc" need 2 + 3 + 1 bytes after
    // the header.
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string& f : files)
        size += std::strlen(f.c_str()) + 1;
    // The zero fill supplies every terminator, since the copy loop below only steps over them.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* bytes = static_cast<BYTE*>(mem != nullptr ? GlobalLock(mem) : nullptr);
    if (bytes == nullptr) {
        if (mem != nullptr)
            GlobalFree(mem);
        return nullptr;
    }
    DROPFILES h{sizeof(DROPFILES), pt, nonClient ? TRUE : FALSE, FALSE};
    std::memcpy(bytes, &h, sizeof h);
    size_t at = sizeof h;
    for (const std::string& f : files) {
        // A name ends at its first zero byte, as it would in the list.
        const size_t n = std::strlen(f.c_str());
        std::memcpy(bytes + at, f.data(), n);
        at += n + 1;
    }
    GlobalUnlock(mem);
    return reinterpret_cast<HDROP>(mem);
}

bool DropFilesAt(POINT screen, const std::vector<std::string>& files)
{
    if (files.empty())
        return false;
    HWND target = WindowFromPoint(screen);
    // Only child windows pass the search on to their parent; for a top-level window GetParent
    // could return its owner.
    while (target != nullptr && !(GetWindowLong(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        target = (GetWindowLong(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
    if (target == nullptr || !IsWindowEnabled(GetAncestor(target, GA_ROOT)))
        return false;
    POINT pt = screen;
    ScreenToClient(target, &pt);
    RECT client{};
    GetClientRect(target, &client);
    const bool nonClient = !PtInRect(&client, pt);
    HDROP drop = CreateDropFiles(files, pt, nonClient);
    if (drop == nullptr)
        return false;
    // Once posted, the block belongs to the receiver; it is freed here only when posting fails.
    if (!PostMessage(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        DragFinish(drop);
        return false;
    }
    return true;
}

} // namespace vl::platform
