/*
 * Loads bitmap resources as 32-bit GDI bitmaps and draws a button from up to four of them. Both
 * LoadBitmaps overloads and AutoLoad end in LoadInto, which fills one CBitmap member through
 * AfxLoadResourceBitmap. DrawItem later picks among those members by item state, falling back to
 * the up bitmap, so loading has to come before the first useful draw.
 */
#include "platform/framework/BitmapButton.h"

#include "platform/framework/Module.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Resources.h"

#include <cstring>
#include <vector>

namespace {

// Bitmap resources larger than this on a side are refused.
constexpr int kMaxBitmapSide = 8192;

BOOL LoadInto(CBitmap& bitmap, LPCSTR name)
{
    // The old bitmap goes first, so a null name clears the slot and still counts as success.
    bitmap.DeleteObject();
    if (name == nullptr)
        return TRUE;
    HBITMAP loaded = AfxLoadResourceBitmap(name);
    return loaded != nullptr && bitmap.Attach(loaded);
}

} // namespace

HBITMAP AfxLoadResourceBitmap(LPCSTR name)
{
    vl::platform::DibView dib;
    if (!vl::platform::ReadBitmapResource(AfxGetResourceHandle(), name, &dib))
        return nullptr;
    int width = dib.header.biWidth;
    // A negative height marks rows stored top-down. Only the size is made positive here; the
    // copied header keeps its sign so that StretchDIBits orients the rows correctly.
    int height = dib.header.biHeight < 0 ? -dib.header.biHeight : dib.header.biHeight;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return nullptr;
    // The header with its colour table or masks, as StretchDIBits wants it.
    std::vector<BYTE> head(sizeof(BITMAPINFOHEADER) + (dib.colors.size() + 3) * sizeof(RGBQUAD));
    // The three extra entries in the buffer leave room for colour masks even without a colour
    // table. With 256 colours it holds 40 + 259 * 4 = 1076 bytes.
    std::memcpy(head.data(), &dib.header, sizeof dib.header);
    if (dib.header.biCompression == BI_BITFIELDS)
        std::memcpy(head.data() + sizeof dib.header, dib.masks, sizeof dib.masks);
    else if (!dib.colors.empty())
        std::memcpy(head.data() + sizeof dib.header, dib.colors.data(), dib.colors.size() * sizeof(RGBQUAD));
    HBITMAP bitmap = ::CreateBitmap(width, height, 1, 32, nullptr);
    if (bitmap == nullptr)
        return nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    int lines = ::StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, dib.bits,
                                reinterpret_cast<const BITMAPINFO*>(head.data()), DIB_RGB_COLORS, SRCCOPY);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    // By now the bitmap is out of the device context, which GDI requires before it can be deleted
    // or selected elsewhere.
    if (lines <= 0) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

BOOL CBitmapButton::LoadBitmaps(LPCSTR up, LPCSTR down, LPCSTR focus, LPCSTR disabled)
{
    // The handle is checked as well because LoadInto succeeds for a null name, while the up bitmap
    // is required.
    BOOL ok = LoadInto(m_bitmap, up) && m_bitmap.GetSafeHandle() != nullptr;
    // LoadInto stands left of && so that it runs even after an earlier failure; otherwise the
    // remaining slots would keep their old bitmaps.
    ok = LoadInto(m_bitmapSel, down) && ok;
    ok = LoadInto(m_bitmapFocus, focus) && ok;
    ok = LoadInto(m_bitmapDisabled, disabled) && ok;
    return ok;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled)
{
    auto name = [](UINT id) { return id != 0 ? MAKEINTRESOURCE(id) : nullptr; };
    return LoadBitmaps(name(up), name(down), name(focus), name(disabled));
}

BOOL CBitmapButton::AutoLoad(UINT id, CWnd* parent)
{
    if (parent == nullptr || !SubclassDlgItem(id, parent))
        return FALSE;
    CString base = GetWindowText();
    // The other three are optional: a missing one draws the up bitmap.
    LoadBitmaps(base + "U", base + "D", base + "F", base + "X");
    // The result of LoadBitmaps is not used, since it is FALSE even when only an optional bitmap
    // is missing; the up bitmap alone decides.
    if (m_bitmap.GetSafeHandle() == nullptr)
        return FALSE;
    SizeToContent();
    return TRUE;
}

void CBitmapButton::SizeToContent()
{
    BITMAP info{};
    if (m_bitmap.GetSafeHandle() == nullptr || m_bitmap.GetObject(sizeof info, &info) == 0)
        return;
    SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item == nullptr)
        return;
    CBitmap* use = &m_bitmap;
    // Selected wins over focused, and focused over disabled. A state without its own bitmap falls
    // through to the next test, so a pressed, focused button with no down bitmap shows the focus
    // one.
    if ((item->itemState & ODS_SELECTED) && m_bitmapSel.GetSafeHandle() != nullptr)
        use = &m_bitmapSel;
    else if ((item->itemState & ODS_FOCUS) && m_bitmapFocus.GetSafeHandle() != nullptr)
        use = &m_bitmapFocus;
    else if ((item->itemState & ODS_DISABLED) && m_bitmapDisabled.GetSafeHandle() != nullptr)
        use = &m_bitmapDisabled;
    if (use->GetSafeHandle() == nullptr)
        return;
    HDC memory = ::CreateCompatibleDC(item->hDC);
    HGDIOBJ old = ::SelectObject(memory, use->GetSafeHandle());
    if (old != nullptr) {
        // BitBlt copies without scaling, so the bitmap fits exactly only when the item has its
        // size, as SizeToContent arranges.
        const RECT& r = item->rcItem;
        ::BitBlt(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
    }
    ::DeleteDC(memory);
}
