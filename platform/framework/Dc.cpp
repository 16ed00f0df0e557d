/*
 * Wraps GDI objects and device contexts in C++ classes that tie handles to object lifetimes. A
 * CGdiObject deletes its handle when destroyed, while a CDC does so only when m_owned is set; the
 * paint, client and window contexts give theirs back in their own destructors. Bare handles coming
 * from GDI, such as the object a selection replaces, are shown through temporary wrappers kept in
 * two maps, one per handle kind. Those wrappers live until DeleteTempMap, so their pointers are
 * for short use.
 */
#include "platform/framework/Dc.h"

#include "platform/framework/Wnd.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

// Temporary wrappers of handles the framework did not make.
std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>>& TempObjects()
{
    static std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>> map;
    return map;
}

std::unordered_map<HDC, std::unique_ptr<CDC>>& TempDCs()
{
    static std::unordered_map<HDC, std::unique_ptr<CDC>> map;
    return map;
}

// A wrapper that never deletes the handle it shows.
class TempGdiObject : public CGdiObject {
public:
    // Runs before the base destructor, whose DeleteObject then finds null and leaves the handle
    // alone.
    ~TempGdiObject() override { m_hObject = nullptr; }
};

} // namespace

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

// Null is refused and the present handle kept, so a failed GDI creation turns into FALSE. A handle
// already held is overwritten, not deleted, so the wrapper should be empty.
BOOL CGdiObject::Attach(HGDIOBJ object)
{
    if (object == nullptr)
        return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr)
        return FALSE;
    // Detach empties the wrapper first, so a second call or the destructor finds nothing to
    // delete.
    return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int index)
{
    // Stock objects are never deleted by their wrapper's owner either:
    // DeleteObject leaves them alone.
    return Attach(::GetStockObject(index));
}

// The same handle gives the same wrapper until the map is cleared.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ object)
{
    if (object == nullptr)
        return nullptr;
    auto& map = TempObjects();
    auto it = map.find(object);
    if (it != map.end())
        return it->second.get();
    auto wrapper = std::make_unique<TempGdiObject>();
    wrapper->m_hObject = object;
    CGdiObject* result = wrapper.get();
    map.emplace(object, std::move(wrapper));
    return result;
}

// Destroys the wrappers but not their handles; pointers obtained from FromHandle dangle
// afterwards.
void CGdiObject::DeleteTempMap()
{
    TempObjects().clear();
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc != nullptr ? dc->m_hDC : nullptr, width, height));
}

CDC::~CDC()
{
    if (m_owned && m_hDC != nullptr)
        ::DeleteDC(m_hDC);
}

BOOL CDC::Attach(HDC dc)
{
    if (dc == nullptr)
        return FALSE;
    m_hDC = m_hAttribDC = dc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    m_owned = false;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    if (!Attach(::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : nullptr)))
        return FALSE;
    // Set only after success, because Attach itself does not claim ownership.
    m_owned = true;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr)
        return FALSE;
    // Read before Detach, which clears the flag. A handle that is not owned is merely let go, and
    // the answer is TRUE.
    bool owned = m_owned;
    HDC h = Detach();
    return owned ? ::DeleteDC(h) : TRUE;
}

CDC* CDC::FromHandle(HDC dc)
{
    if (dc == nullptr)
        return nullptr;
    auto& map = TempDCs();
    auto it = map.find(dc);
    if (it != map.end())
        return it->second.get();
    auto wrapper = std::make_unique<CDC>();
    wrapper->Attach(dc);
    CDC* result = wrapper.get();
    map.emplace(dc, std::move(wrapper));
    return result;
}

void CDC::DeleteTempMap()
{
    TempDCs().clear();
}

// The result wraps the object replaced, so the caller can select it back before deleting its own.
// Null selects nothing.
CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    if (object == nullptr)
        return nullptr;
    return CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject));
}

CPen* CDC::SelectObject(CPen* pen)
{
    // The inner cast picks the CGdiObject overload; without it this function would call itself
    // forever.
    return static_cast<CPen*>(SelectObject(static_cast<CGdiObject*>(pen)));
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    return static_cast<CBrush*>(SelectObject(static_cast<CGdiObject*>(brush)));
}

CFont* CDC::SelectObject(CFont* font)
{
    return static_cast<CFont*>(SelectObject(static_cast<CGdiObject*>(font)));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    return static_cast<CBitmap*>(SelectObject(static_cast<CGdiObject*>(bitmap)));
}

// Returns GDI's region code, not the former region. Null removes the clipping.
int CDC::SelectObject(CRgn* region)
{
    return ::SelectClipRgn(m_hDC, region != nullptr ? static_cast<HRGN>(*region) : nullptr);
}

CGdiObject* CDC::SelectStockObject(int index)
{
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground)
{
    HPALETTE old = ::SelectPalette(m_hDC, palette != nullptr ? static_cast<HPALETTE>(*palette) : nullptr,
                                   forceBackground);
    return CPalette::FromHandle(old);
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    // Zeroed first, so a failed call yields (0, 0); the similar functions below do the same.
    POINT old{};
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    return old;
}

CPoint CDC::GetViewportOrg() const
{
    POINT p{};
    ::GetViewportOrgEx(m_hDC, &p);
    return p;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    POINT old{};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
}

CPoint CDC::GetWindowOrg() const
{
    POINT p{};
    ::GetWindowOrgEx(m_hDC, &p);
    return p;
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    SIZE old{};
    ::SetViewportExtEx(m_hDC, cx, cy, &old);
    return old;
}

// In MM_ISOTROPIC mode, call this before SetViewportExt, which adjusts to the window extent.
CSize CDC::SetWindowExt(int cx, int cy)
{
    SIZE old{};
    ::SetWindowExtEx(m_hDC, cx, cy, &old);
    return old;
}

CSize CDC::GetViewportExt() const
{
    SIZE s{};
    ::GetViewportExtEx(m_hDC, &s);
    return s;
}

CSize CDC::GetWindowExt() const
{
    SIZE s{};
    ::GetWindowExtEx(m_hDC, &s);
    return s;
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT old{};
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color)
{
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(m_hDC, rect, brush);
    ::DeleteObject(brush);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    // FillRect leaves out the right and bottom edges: x 10 with cx 5 gives right 15 and fills 10
    // to 14.
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, color);
}

BOOL CDC::TextOut(int x, int y, const char* text)
{
    return ::TextOut(m_hDC, x, y, text, static_cast<int>(std::strlen(text)));
}

CSize CDC::GetTextExtent(const char* text, int length) const
{
    SIZE s{};
    ::GetTextExtentPoint32(m_hDC, text, length, &s);
    return s;
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd)
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    // Leaves the base destructor no handle, since EndPaint has already released it.
    Detach();
}

// Without a window, GetDC gives the context of the whole screen.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->m_hWnd : nullptr)
{
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

// Covers the whole window, frame and caption included, unlike CClientDC.
CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->m_hWnd : nullptr)
{
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}
