// Device contexts and drawing objects of the framework: thin owners of the
// layer's HDC and GDI handles. Objects made by FromHandle for handles the
// framework did not make are temporary and go in idle time.
#pragma once

#include "platform/framework/Geometry.h"
#include "platform/framework/Object.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/User.h"

class CWnd;
class CDC;

// Copying is deleted because two wrappers holding the same handle would each try to delete it. Use
// Detach and Attach to move a handle from one object to another.
class CGdiObject : public CObject {
    VL_RUNTIME_CLASS(CGdiObject, CObject)
public:
    CGdiObject() = default;
    // Deletes the object it still owns.
    ~CGdiObject() override;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Null means there is no GDI object. The conversions here and in the derived classes read this
    // field directly, so an empty wrapper passes null on to GDI.
    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    // The Create functions pass the result of the GDI call straight in, so a failed creation
    // arrives here as a null handle.
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, void* buffer) const { return ::GetObject(m_hObject, size, buffer); }
    BOOL CreateStockObject(int index);

    static CGdiObject* FromHandle(HGDIOBJ object);
    // Pointers that FromHandle gave for foreign handles do not outlive this call. Keep the handle,
    // not the pointer, when it is needed later.
    static void DeleteTempMap();
};

class CPen : public CGdiObject {
    VL_RUNTIME_CLASS(CPen, CGdiObject)
public:
    CPen() = default;
    // The result of CreatePen is dropped here, so code that must know whether the pen was made has
    // to test the handle or call CreatePen itself.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    // The cast checks nothing, so the handle must really be a pen's. The same rule holds for
    // FromHandle in the other drawing object classes.
    static CPen* FromHandle(HPEN pen) { return static_cast<CPen*>(CGdiObject::FromHandle(pen)); }
};

class CBrush : public CGdiObject {
    VL_RUNTIME_CLASS(CBrush, CGdiObject)
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH brush) { return static_cast<CBrush*>(CGdiObject::FromHandle(brush)); }
};

class CFont : public CGdiObject {
    VL_RUNTIME_CLASS(CFont, CGdiObject)
public:
    BOOL CreateFontIndirect(const LOGFONT* font) { return Attach(::CreateFontIndirect(font)); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT font) { return static_cast<CFont*>(CGdiObject::FromHandle(font)); }
};

class CBitmap : public CGdiObject {
    VL_RUNTIME_CLASS(CBitmap, CGdiObject)
public:
    // Only declared here, because CDC is still an incomplete type at this point and its handle
    // cannot be read inline.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP bitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(bitmap)); }
};

class CPalette : public CGdiObject {
    VL_RUNTIME_CLASS(CPalette, CGdiObject)
public:
    BOOL CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    static CPalette* FromHandle(HPALETTE palette) { return static_cast<CPalette*>(CGdiObject::FromHandle(palette)); }
};

class CRgn : public CGdiObject {
    VL_RUNTIME_CLASS(CRgn, CGdiObject)
public:
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(LPCRECT rect) { return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN region) { return static_cast<CRgn*>(CGdiObject::FromHandle(region)); }
};

// Wraps an HDC. The inline methods forward to the GDI function of the same name on m_hDC without
// testing it, so a handle must be attached or created before drawing.
class CDC : public CObject {
    VL_RUNTIME_CLASS(CDC, CObject)
public:
    CDC() = default;
    // Deletes a DC it made (CreateCompatibleDC, CreateDC).
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    // The inline queries below, GetDeviceCaps and GetMapMode among them, ask m_hDC and not this
    // handle.
    HDC m_hAttribDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    static CDC* FromHandle(HDC dc);
    static void DeleteTempMap();
    // TRUE for DCs that print (the framework's print preview and printing).
    virtual BOOL IsPrinting() const { return m_bPrinting; }

    // Answers the object that was selected before. Select it back before the new one is deleted,
    // since GDI objects must not be deleted while a DC uses them. The answer may be a temporary
    // wrapper, so do not store it beyond the drawing.
    CGdiObject* SelectObject(CGdiObject* object);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // Answers a region type code instead of an old object: GDI works on a copy of the region, so
    // there is nothing to select back.
    int SelectObject(CRgn* region);
    CGdiObject* SelectStockObject(int index);
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    // Maps the palette chosen by SelectPalette to the device, so it has to follow that call.
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    // The level returned is what RestoreDC takes; 0 means failure. Restoring an outer level also
    // drops the levels saved after it, and -1 restores the latest one.
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int level) { return ::RestoreDC(m_hDC, level); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    int GetMapMode() const { return ::GetMapMode(m_hDC); }
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint GetViewportOrg() const;
    // The window origin is subtracted from logical coordinates and the viewport origin is added
    // afterwards. In MM_TEXT, with window origin 100 and viewport origin 10, logical x 150 lands
    // on device x 60.
    CPoint SetWindowOrg(int x, int y);
    CPoint GetWindowOrg() const;
    // Extents count only in MM_ISOTROPIC and MM_ANISOTROPIC, so call SetMapMode first. For
    // MM_ISOTROPIC set the window extent before this one, as GDI adjusts the viewport to keep both
    // axes equal.
    CSize SetViewportExt(int cx, int cy);
    CSize SetWindowExt(int cx, int cy);
    CSize GetViewportExt() const;
    CSize GetWindowExt() const;
    void LPtoDP(LPPOINT points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
    void DPtoLP(LPPOINT points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
    // Treats the rectangle as two adjacent points: {10, 20, 110, 220} is converted as (10, 20) and
    // (110, 220). Where the mapping flips an axis, top can end up greater than bottom.
    void LPtoDP(LPRECT rect) const { ::LPtoDP(m_hDC, reinterpret_cast<POINT*>(rect), 2); }
    void DPtoLP(LPRECT rect) const { ::DPtoLP(m_hDC, reinterpret_cast<POINT*>(rect), 2); }

    int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
    // Clipping can only shrink this way. To widen it again, restore a saved DC or select another
    // clip region.
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(LPCRECT rect) { return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    // A null region removes the clip region. The region's coordinates are device units, unlike the
    // logical ones IntersectClipRect takes.
    int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region != nullptr ? static_cast<HRGN>(*region) : nullptr); }
    BOOL RectVisible(LPCRECT rect) const { return ::RectVisible(m_hDC, rect); }

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }

    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    CPoint MoveTo(int x, int y);
    // Draws from the current position, which MoveTo sets, and moves it to the end point. The end
    // pixel itself is not drawn.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    // The brush is dereferenced, so it must not be null. It need not be selected into the DC.
    void FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, static_cast<HBRUSH>(*brush)); }
    void FrameRect(LPCRECT rect, CBrush* brush) { ::FrameRect(m_hDC, rect, static_cast<HBRUSH>(*brush)); }
    void InvertRect(LPCRECT rect) { ::InvertRect(m_hDC, rect); }
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    BOOL TextOut(int x, int y, const char* text, int length) { return ::TextOut(m_hDC, x, y, text, length); }
    BOOL TextOut(int x, int y, const char* text);
    // With DT_CALCRECT nothing is drawn and rect is changed to the size the text needs. A length
    // of -1 means the text ends at its null character.
    int DrawText(const char* text, int length, LPRECT rect, UINT format) { return ::DrawText(m_hDC, text, length, rect, format); }
    CSize GetTextExtent(const char* text, int length) const;
    // A null src is allowed for raster operations that read no source, such as BLACKNESS.
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, w, h, src != nullptr ? src->m_hDC : nullptr, xs, ys, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop)
    {
        return ::StretchBlt(m_hDC, x, y, w, h, src != nullptr ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }

protected:
    BOOL m_bPrinting = FALSE;
    // DCs from BeginPaint or GetDC go back through EndPaint or ReleaseDC, not DeleteDC, so a DC
    // the object created must be told apart from one it merely holds.
    bool m_owned = false;
};

// The DC of a WM_PAINT: BeginPaint on construction, EndPaint on destruction.
class CPaintDC : public CDC {
    VL_RUNTIME_CLASS(CPaintDC, CDC)
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // EndPaint needs the same structure that BeginPaint filled, so leave it unchanged while
    // painting. Its rcPaint is the area to redraw.
    PAINTSTRUCT m_ps{};

private:
    HWND m_hWnd = nullptr;
};

// A window's client-area (or whole-window) DC for the lifetime of the object.
class CClientDC : public CDC {
    VL_RUNTIME_CLASS(CClientDC, CDC)
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    // Kept because ReleaseDC takes the window as well as the DC.
    HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC {
    VL_RUNTIME_CLASS(CWindowDC, CDC)
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

private:
    HWND m_hWnd = nullptr;
};
