/*
 * Moves data by drag and drop and renders a server item's content for embedding, linking or
 * pictures. A data source holds bytes by format, either ready or rendered on request, and a data
 * object gives the receiver access to it. DoDragDrop runs its own message loop, looks up the
 * target under the pointer in a table shared by the drop targets, and sends it enter, over, leave
 * and drop calls, which by default go on to a CView. Server items and their document point at each
 * other, and both destructors cut those links.
 */
#include "platform/framework/Ole.h"

#include "platform/framework/Archive.h"
#include "platform/framework/Dc.h"
#include "platform/framework/File.h"
#include "platform/framework/View.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Folders.h"
#include "platform/win/Memory.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Modal.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <string>
#include <unordered_map>
#include <vector>

// ---- Data formats ----------------------------------------------------------------

// Named data formats are the clipboard's registered formats, so a format
// taken from the clipboard and one named by a data source are the same number.
CLIPFORMAT RegisterDataFormat(const char* name)
{
    return static_cast<CLIPFORMAT>(RegisterClipboardFormat(name));
}

CString DataFormatName(CLIPFORMAT format)
{
    char name[256];
    // An unknown format gives an empty name, not an error.
    if (GetClipboardFormatName(format, name, sizeof name) <= 0)
        return CString();
    return CString(name);
}

BOOL AfxOleInit()
{
    return TRUE;
}

// ---- Data sources and objects -------------------------------------------------------

void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL data)
{
    std::vector<BYTE> bytes;
    if (data != nullptr) {
        size_t size = ::GlobalSize(data);
        auto* p = static_cast<const BYTE*>(::GlobalLock(data));
        if (p != nullptr) {
            bytes.assign(p, p + size);
            ::GlobalUnlock(data);
        }
        ::GlobalFree(data);
    }
    CacheData(format, std::move(bytes));
}

void COleDataSource::CacheData(CLIPFORMAT format, std::vector<BYTE> bytes)
{
    // A format is either cached or delayed, not both. CacheData and DelayRenderData each remove it
    // from the other set, so Formats lists it once and the latest call decides.
    delayed_.erase(format);
    cached_[format] = std::move(bytes);
}

void COleDataSource::DelayRenderData(CLIPFORMAT format)
{
    cached_.erase(format);
    delayed_.insert(format);
}

void COleDataSource::Empty()
{
    cached_.clear();
    delayed_.clear();
}

// A source that calls DelayRenderData must override this; the base has nothing to render and
// refuses.
BOOL COleDataSource::OnRenderData(CLIPFORMAT, std::vector<BYTE>&)
{
    return FALSE;
}

BOOL COleDataSource::HasFormat(CLIPFORMAT format) const
{
    return cached_.count(format) != 0 || delayed_.count(format) != 0;
}

std::vector<CLIPFORMAT> COleDataSource::Formats() const
{
    std::vector<CLIPFORMAT> out;
    for (const auto& [format, bytes] : cached_)
        out.push_back(format);
    for (CLIPFORMAT format : delayed_)
        out.push_back(format);
    return out;
}

// Cached bytes are copied out and win over rendering. A delayed format is rendered again on every
// request, since the result is not stored.
BOOL COleDataSource::GetData(CLIPFORMAT format, std::vector<BYTE>& bytes)
{
    auto it = cached_.find(format);
    if (it != cached_.end()) {
        bytes = it->second;
        return TRUE;
    }
    if (delayed_.count(format) == 0)
        return FALSE;
    // The renderer starts from an empty buffer, so it may append without regard to what the caller
    // left there.
    bytes.clear();
    return OnRenderData(format, bytes);
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format) const
{
    return m_pSource != nullptr && m_pSource->HasFormat(format);
}

BOOL COleDataObject::GetData(CLIPFORMAT format, std::vector<BYTE>& bytes) const
{
    return m_pSource != nullptr && m_pSource->GetData(format, bytes);
}

// Copies the data into a new movable block that the caller must free. Null means the format is not
// there, could not be rendered, or memory ran out.
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format) const
{
    std::vector<BYTE> bytes;
    if (!GetData(format, bytes))
        return nullptr;
    // Empty data still gets a one-byte block, so the caller can tell it from a failure; the size
    // of the block then does not equal the size of the data.
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (mem == nullptr)
        return nullptr;
    if (!bytes.empty()) {
        void* p = ::GlobalLock(mem);
        std::memcpy(p, bytes.data(), bytes.size());
        ::GlobalUnlock(mem);
    }
    return mem;
}

std::vector<CLIPFORMAT> COleDataObject::Formats() const
{
    return m_pSource != nullptr ? m_pSource->Formats() : std::vector<CLIPFORMAT>{};
}

// ---- Drop targets -------------------------------------------------------------------

namespace {

// Keyed by window handle. The pointers are not owned, and a target takes itself out in its
// destructor.
std::unordered_map<HWND, COleDropTarget*>& DropTargets()
{
    static std::unordered_map<HWND, COleDropTarget*> map;
    return map;
}

// The drop target for a window: its own, or the nearest one above it.
COleDropTarget* TargetAt(HWND hwnd, HWND* targetWindow)
{
    // Starts at the window itself, so a child's own target hides the one of its parent.
    for (HWND h = hwnd; h != nullptr; h = ::GetParent(h)) {
        if (COleDropTarget* t = COleDropTarget::FromWindow(h)) {
            *targetWindow = h;
            return t;
        }
    }
    *targetWindow = nullptr;
    return nullptr;
}

} // namespace

COleDropTarget::~COleDropTarget()
{
    Revoke();
}

BOOL COleDropTarget::Register(CWnd* wnd)
{
    // A target serves one window at a time and a window has one target. The window must already be
    // created, because its handle is the key.
    if (wnd == nullptr || wnd->m_hWnd == nullptr || m_pWnd != nullptr)
        return FALSE;
    if (DropTargets().count(wnd->m_hWnd) != 0)
        return FALSE;
    m_pWnd = wnd;
    DropTargets()[wnd->m_hWnd] = this;
    return TRUE;
}

void COleDropTarget::Revoke()
{
    if (m_pWnd == nullptr)
        return;
    // Searches by target rather than by the window's handle, so the entry is found even if m_pWnd
    // no longer holds the handle it was registered with.
    for (auto it = DropTargets().begin(); it != DropTargets().end();) {
        if (it->second == this)
            it = DropTargets().erase(it);
        else
            ++it;
    }
    m_pWnd = nullptr;
}

COleDropTarget* COleDropTarget::FromWindow(HWND hwnd)
{
    auto it = DropTargets().find(hwnd);
    if (it == DropTargets().end())
        return nullptr;
    // A window that went away without revoking no longer takes drops.
    if (!::IsWindow(hwnd)) {
        // Only the table entry goes. The target keeps its m_pWnd, so it must be revoked before it
        // can register again.
        DropTargets().erase(it);
        return nullptr;
    }
    return it->second;
}

// The four default handlers pass the call to the window when it is a CView. For other windows they
// answer no effect or FALSE, so a drop there needs a derived target.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point)
{
    auto* view = DynamicDowncast<CView>(wnd);
    return view != nullptr ? view->OnDragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point)
{
    auto* view = DynamicDowncast<CView>(wnd);
    return view != nullptr ? view->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd* wnd)
{
    if (auto* view = DynamicDowncast<CView>(wnd))
        view->OnDragLeave();
}

BOOL COleDropTarget::OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point)
{
    auto* view = DynamicDowncast<CView>(wnd);
    return view != nullptr && view->OnDrop(data, effect, point);
}

// ---- The drag loop -------------------------------------------------------------------

namespace {

// Key and button state of a mouse message (MK_ bits).
DWORD KeyStateOf(const MSG& msg)
{
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
        return static_cast<DWORD>(msg.wParam);
    // Other messages do not carry the state in wParam, so it is read from the keyboard; a negative
    // GetKeyState means the key is down.
    DWORD state = 0;
    if (::GetKeyState(VK_LBUTTON) < 0)
        state |= MK_LBUTTON;
    if (::GetKeyState(VK_RBUTTON) < 0)
        state |= MK_RBUTTON;
    if (::GetKeyState(VK_SHIFT) < 0)
        state |= MK_SHIFT;
    if (::GetKeyState(VK_CONTROL) < 0)
        state |= MK_CONTROL;
    return state;
}

// Mouse positions arrive relative to the window that got the message. Screen coordinates let them
// be compared across windows.
POINT ScreenPointOf(const MSG& msg)
{
    POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    ::ClientToScreen(msg.hwnd, &pt);
    return pt;
}

// The drag in progress: the target under the pointer and its last answer.
struct DragState {
    COleDataObject data;
    DWORD allowed = 0;
    HWND targetWindow = nullptr;
    COleDropTarget* target = nullptr;
    DROPEFFECT effect = DROPEFFECT_NONE;

    // Tells the current target that the drag has gone, unless its window has been destroyed, and
    // forgets it. Calling it with no target is harmless, so each way of ending the drag can use
    // it.
    void Leave()
    {
        if (target != nullptr && ::IsWindow(targetWindow))
            target->OnDragLeave(CWnd::FromHandle(targetWindow));
        target = nullptr;
        targetWindow = nullptr;
        effect = DROPEFFECT_NONE;
    }

    // Finds the target for a screen point and sends it either an enter or an over call, with the
    // point in the coordinates of the window that registered, which may be a parent of the one
    // under the pointer.
    void Move(POINT screen, DWORD keyState)
    {
        HWND under = ::WindowFromPoint(screen);
        HWND window = nullptr;
        COleDropTarget* now = TargetAt(under, &window);
        POINT client = screen;
        if (window != nullptr)
            ::ScreenToClient(window, &client);
        if (now != target || window != targetWindow) {
            // The old target hears that the drag left before the new one hears that it entered.
            // Leave also resets the fields, so it has to come before they are set.
            Leave();
            target = now;
            targetWindow = window;
            // The mask removes effects the source did not offer. If only copy (1) is allowed and
            // the target answers move (2), 2 & 1 is 0 and a release here drops nothing.
            if (target != nullptr)
                effect = target->OnDragEnter(CWnd::FromHandle(window), &data, keyState, client) & allowed;
        } else if (target != nullptr) {
            effect = target->OnDragOver(CWnd::FromHandle(window), &data, keyState, client) & allowed;
        }
    }
};

} // namespace

// Runs the whole drag and returns the effect of an accepted drop, or DROPEFFECT_NONE if it was
// cancelled, refused or never started. It blocks until then, while other messages are still
// dispatched, so windows can change or close during the drag.
DROPEFFECT COleDataSource::DoDragDrop(DWORD effects, LPCRECT startDragRect)
{
    // The drag needs a window to hold the mouse capture: the one that has it already, else the
    // focus window, else the active one.
    HWND owner = ::GetCapture();
    if (owner == nullptr)
        owner = ::GetFocus();
    if (owner == nullptr)
        owner = ::GetActiveWindow();
    if (owner == nullptr)
        return DROPEFFECT_NONE;
    DragState drag;
    drag.data.Attach(this);
    drag.allowed = effects;
    // Without a rectangle the drag is on from the first move. With one, the pointer has to leave
    // it first.
    bool started = startDragRect == nullptr;
    DROPEFFECT result = DROPEFFECT_NONE;
    ::SetCapture(owner);
    // The loop below is left by break or by the done flag, not by return, so the matching
    // LeaveModalLoop and the capture release are reached.
    vl::platform::EnterModalLoop(owner);
    for (bool done = false; !done;) {
        // A quit signal drops nothing: the drag ends as Escape ends it.
        if (vl::platform::QuitCancelsModalWindows()) {
            drag.Leave();
            break;
        }
        MSG msg;
        if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!vl::platform::ModalIdle(owner)) {
                drag.Leave();
                break; // nobody will ever finish the drag
            }
            continue;
        }
        switch (msg.message) {
        case WM_QUIT:
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            drag.Leave();
            done = true;
            break;
        case WM_MOUSEMOVE: {
            POINT pt = ScreenPointOf(msg);
            // The rectangle is in screen coordinates and its right and bottom edges count as
            // outside. For left 10, top 10, right 14, bottom 14, a move to (13,13) does not start
            // the drag, but one to (14,12) does.
            if (!started && !::PtInRect(startDragRect, pt))
                started = true;
            if (started)
                drag.Move(pt, KeyStateOf(msg));
            break;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            if (!started) {
                done = true; // released before the drag began
                break;
            }
            POINT pt = ScreenPointOf(msg);
            // The release may come at a point no move message reported, so target and effect are
            // brought up to date before the decision to drop.
            drag.Move(pt, KeyStateOf(msg));
            if (drag.target != nullptr && drag.effect != DROPEFFECT_NONE) {
                POINT client = pt;
                ::ScreenToClient(drag.targetWindow, &client);
                if (drag.target->OnDrop(CWnd::FromHandle(drag.targetWindow), &drag.data, drag.effect, client))
                    result = drag.effect;
                // A target that was given the drop gets no OnDragLeave, even if it answered FALSE.
                drag.target = nullptr;
            } else {
                drag.Leave();
            }
            done = true;
            break;
        }
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE) {
                drag.Leave();
                done = true;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            break; // input other than the drag's own is dropped meanwhile
        default:
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
            break;
        }
    }
    vl::platform::LeaveModalLoop(owner);
    // Another window may have taken the capture during the drag; in that case it is left alone.
    if (::GetCapture() == owner)
        ::ReleaseCapture();
    return result;
}

// ---- Server document, item, template server -------------------------------------------

BOOL COleServerDoc::GetZoomFactor(SIZE* numerator, SIZE* denominator) const
{
    if (numerator != nullptr)
        *numerator = m_zoomNumerator;
    if (denominator != nullptr)
        *denominator = m_zoomDenominator;
    // TRUE means the view is scaled on at least one axis. With 150,150 over 100,100 it is TRUE;
    // with equal pairs it is FALSE, and the outputs are filled in all the same.
    return m_zoomNumerator.cx != m_zoomDenominator.cx || m_zoomNumerator.cy != m_zoomDenominator.cy;
}

COleServerDoc::~COleServerDoc()
{
    std::vector<COleServerItem*> items;
    // Items may outlive the document, so their back pointers are cleared and their destructors
    // will not reach for it.
    items.swap(m_items);
    for (COleServerItem* item : items)
        item->m_pDocument = nullptr;
    if (m_pEmbeddedItem != nullptr) {
        // Cleared before the delete, so the item's destructor returns early instead of changing a
        // document that is being destroyed.
        m_pEmbeddedItem->m_pDocument = nullptr;
        if (m_pEmbeddedItem->IsAutoDelete())
            delete m_pEmbeddedItem;
    }
}

void COleServerDoc::UpdateAllItems(COleServerItem* sender, LPARAM hint, CObject* hintObject, DWORD aspect)
{
    // An item may go away while it is told; walk a copy.
    std::vector<COleServerItem*> items = m_items;
    // An item deleted by an earlier OnUpdate has removed itself from m_items, so the lookup keeps
    // its old pointer from being called. Items added during the walk are not told this time.
    for (COleServerItem* item : items)
        if (item != sender && std::find(m_items.begin(), m_items.end(), item) != m_items.end())
            item->OnUpdate(sender, hint, hintObject, aspect);
}

// Made on the first request and kept. If OnGetEmbeddedItem gives null, the next call asks again.
COleServerItem* COleServerDoc::GetEmbeddedItem()
{
    if (m_pEmbeddedItem == nullptr)
        m_pEmbeddedItem = OnGetEmbeddedItem();
    return m_pEmbeddedItem;
}

BOOL COleServerDoc::OnUpdateDocument()
{
    return TRUE;
}

// Only a stand-alone document asks the user. An embedded one updates through OnUpdateDocument
// instead and closing goes ahead whatever that answers; one active in place skips even the update.
BOOL COleServerDoc::SaveModified()
{
    if (!IsEmbedded() && !IsInPlaceActive())
        return CDocument::SaveModified();
    if (!IsInPlaceActive())
        OnUpdateDocument();
    return TRUE;
}

void COleServerDoc::OnClose(DWORD)
{
    OnCloseDocument();
}

void COleServerDoc::OnSetHostNames(LPCSTR, LPCSTR) {}
void COleServerDoc::DestroyInPlaceFrame(BOOL) {}
void COleServerDoc::NotifyChanged() {}
void COleServerDoc::NotifySaved() {}
void COleServerDoc::NotifyClosed() {}

// The item adds itself to the document's list, and its destructor takes it out again. A null
// document makes an item that belongs to no list.
COleServerItem::COleServerItem(COleServerDoc* doc, BOOL autoDelete) : m_pDocument(doc), m_bAutoDelete(autoDelete)
{
    if (m_pDocument != nullptr)
        m_pDocument->m_items.push_back(this);
}

COleServerItem::~COleServerItem()
{
    if (m_pDocument == nullptr)
        return;
    if (m_pDocument->m_pEmbeddedItem == this)
        m_pDocument->m_pEmbeddedItem = nullptr;
    auto& items = m_pDocument->m_items;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

void COleServerItem::OnUpdate(COleServerItem*, LPARAM, CObject*, DWORD) {}

// FALSE means the item states no extent; GetMetafileData then writes zeros for it.
BOOL COleServerItem::OnGetExtent(DWORD, CSize&)
{
    return FALSE;
}

namespace {

// Renders the item's "Embed Source" when a receiver asks for it.
class ItemDataSource : public COleDataSource {
public:
    // The item is not owned and is used when the data is asked for, so it must live at least as
    // long as this source.
    explicit ItemDataSource(COleServerItem* item) : item_(item) {}
    BOOL OnRenderData(CLIPFORMAT format, std::vector<BYTE>& bytes) override
    {
        return format == RegisterDataFormat("Embed Source") && item_ != nullptr && item_->GetEmbedSourceData(bytes);
    }

private:
    COleServerItem* item_;
};

// Appends the lowest byte first, whatever the machine's byte order: 0x01020304 becomes 04 03 02
// 01. The cast to DWORD gives negative values their two's complement bytes.
void PutLe32(std::vector<BYTE>& bytes, LONG value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(static_cast<DWORD>(value) >> (8 * i)));
}

} // namespace

// Stores the item through an archive into a temporary file and reads the file back, since the
// archive here writes to a CFile. The bytes are valid only when the answer is TRUE.
BOOL COleServerItem::GetEmbedSourceData(std::vector<BYTE>& bytes)
{
    std::string path = vl::platform::TempFolder() + "vlitemXXXXXX";
    // mkstemp writes the final name over the six X characters, so it needs a writable buffer with
    // a terminator.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return FALSE;
    BOOL ok = FALSE;
    try {
        CFile file(fd);
        {
            CArchive ar(&file, CArchive::store);
            Serialize(ar);
            // Closed before the length is taken, so that bytes still in the archive's buffer are
            // counted.
            ar.Close();
        }
        ULONGLONG size = file.GetLength();
        bytes.resize(static_cast<size_t>(size));
        file.Seek(0, CFile::begin);
        ok = file.Read(bytes.data(), static_cast<UINT>(size)) == size;
        file.Close();
    } catch (...) {
        // A failure in Serialize or in the file calls ends as FALSE, and the unlink below still
        // removes the file.
        ok = FALSE;
    }
    ::unlink(name.data());
    return ok;
}

// Always 16 bytes: offset x and y, then width and height, with zeros for a null pointer. An offset
// of (3,4) and a size of 100 by 50 give 3, 4, 100, 50.
std::vector<BYTE> COleServerItem::GetObjectDescriptorData(LPPOINT offset, SIZE* size)
{
    std::vector<BYTE> descriptor;
    PutLe32(descriptor, offset != nullptr ? offset->x : 0);
    PutLe32(descriptor, offset != nullptr ? offset->y : 0);
    PutLe32(descriptor, size != nullptr ? size->cx : 0);
    PutLe32(descriptor, size != nullptr ? size->cy : 0);
    return descriptor;
}

BOOL COleServerItem::GetLinkSourceData(std::vector<BYTE>& bytes) const
{
    if (m_pDocument == nullptr || m_pDocument->GetPathName().IsEmpty())
        return FALSE;
    const CString& path = m_pDocument->GetPathName();
    // The path is stored without a terminating zero, so "/a.doc" gives 6 bytes. A document that
    // was never saved has no path and cannot be linked.
    bytes.assign(path.c_str(), path.c_str() + path.GetLength());
    return TRUE;
}

// Produces a picture of the item as bytes: the mapping mode, the extent, a bitmap header and the
// pixels. OnDraw is called twice, so it must give the same result both times.
BOOL COleServerItem::GetMetafileData(std::vector<BYTE>& bytes)
{
    CSize extent(0, 0);
    if (!OnGetExtent(DVASPECT_CONTENT, extent))
        extent = CSize(0, 0);
    // A first drawing onto a one-pixel surface tells the picture's size in
    // logical units; the second draws it at that size.
    CSize size(0, 0);
    {
        CDC measure;
        if (!measure.CreateCompatibleDC(nullptr))
            return FALSE;
        HBITMAP pixel = ::CreateBitmap(1, 1, 1, 32, nullptr);
        HGDIOBJ old = ::SelectObject(measure.m_hDC, pixel);
        // Set before OnDraw so the item may choose its own window extent; only the size it reports
        // matters in this pass.
        measure.SetMapMode(MM_ANISOTROPIC);
        const BOOL drawn = OnDraw(&measure, size);
        ::SelectObject(measure.m_hDC, old);
        ::DeleteObject(pixel);
        if (!drawn)
            return FALSE;
    }
    const LONG width = size.cx, height = size.cy;
    // Dividing the limit by the height avoids a product that could overflow. The test for zero or
    // less comes first, so the division is sound.
    if (width <= 0 || height <= 0 || width > kMaxMetafilePicturePixels / height)
        return FALSE;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP picture = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (picture == nullptr || bits == nullptr)
        return FALSE;
    const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Starts the picture white, so parts the item does not paint are not black.
    std::memset(bits, 0xFF, pixelBytes);
    BOOL drawn = FALSE;
    {
        CDC dc;
        if (dc.CreateCompatibleDC(nullptr)) {
            HGDIOBJ old = ::SelectObject(dc.m_hDC, picture);
            dc.SetMapMode(MM_ANISOTROPIC);
            // Equal window and viewport extents map one logical unit to one pixel, so a drawing of
            // the reported size fills the bitmap.
            dc.SetWindowExt(width, height);
            dc.SetViewportExt(width, height);
            CSize again(0, 0);
            drawn = OnDraw(&dc, again);
            ::SelectObject(dc.m_hDC, old);
        }
    }
    if (drawn) {
        bytes.clear();
        bytes.reserve(kMetafilePictureHeaderBytes + sizeof(BITMAPINFOHEADER) + pixelBytes);
        PutLe32(bytes, MM_ANISOTROPIC);
        PutLe32(bytes, extent.cx);
        PutLe32(bytes, extent.cy);
        const BITMAPINFOHEADER& h = info.bmiHeader;
        // The header is written field by field to fix its byte order: 12 bytes here, 4 for planes
        // and bit count, 24 below, 40 together. With the 12 bytes before it, a 2 by 3 picture
        // takes 12 + 40 + 24 = 76 bytes.
        for (LONG v : {static_cast<LONG>(h.biSize), h.biWidth, h.biHeight})
            PutLe32(bytes, v);
        bytes.push_back(1);
        bytes.push_back(0);
        bytes.push_back(32);
        bytes.push_back(0);
        // The six remaining header fields are zero except the second, the image size in bytes.
        for (int i = 0; i < 6; ++i)
            PutLe32(bytes, i == 1 ? static_cast<LONG>(pixelBytes) : 0);
        const auto* p = static_cast<const BYTE*>(bits);
        bytes.insert(bytes.end(), p, p + pixelBytes);
    }
    ::DeleteObject(picture);
    return drawn;
}

// The caller owns the returned source and deletes it, as DoDragDrop does.
COleDataSource* COleServerItem::OnGetClipboardData(BOOL includeLink, LPPOINT offset, SIZE* size)
{
    auto* source = new ItemDataSource(this);
    GetClipboardData(source, includeLink, offset, size);
    return source;
}

void COleServerItem::GetClipboardData(COleDataSource* source, BOOL includeLink, LPPOINT offset, SIZE* size)
{
    // Only promised here, so the item is not serialized unless a receiver asks for this format.
    source->DelayRenderData(RegisterDataFormat("Embed Source"));
    source->CacheData(RegisterDataFormat("Object Descriptor"), GetObjectDescriptorData(offset, size));
    std::vector<BYTE> link;
    // The link and its descriptor are offered together or not at all; without a saved path both
    // are left out.
    if (includeLink && GetLinkSourceData(link)) {
        source->CacheData(RegisterDataFormat("Link Source"), std::move(link));
        source->CacheData(RegisterDataFormat("Link Source Descriptor"), GetObjectDescriptorData(offset, size));
    }
}

DROPEFFECT COleServerItem::DoDragDrop(LPCRECT itemRect, CPoint offset, BOOL includeLink, DWORD effects,
                                      LPCRECT startDragRect)
{
    CSize size = itemRect != nullptr ? CSize(itemRect->right - itemRect->left, itemRect->bottom - itemRect->top)
                                     : CSize();
    // An override may return null to refuse the drag, which then ends with no effect.
    COleDataSource* source = OnGetClipboardData(includeLink, &offset, &size);
    if (source == nullptr)
        return DROPEFFECT_NONE;
    DROPEFFECT result = source->DoDragDrop(effects, startDragRect);
    delete source;
    return result;
}

// Writes the whole document by default. An item that stands for a part of it must override this,
// or its embedded data will contain everything.
void COleServerItem::Serialize(CArchive& ar)
{
    if (m_pDocument != nullptr)
        m_pDocument->Serialize(ar);
}

// Only records the three values; a later call replaces them.
void COleTemplateServer::ConnectTemplate(const CLSID& clsid, CDocTemplate* docTemplate, BOOL multiInstance)
{
    m_clsid = clsid;
    m_pDocTemplate = docTemplate;
    m_bMultiInstance = multiInstance;
}

void COleTemplateServer::UpdateRegistry(OLE_APPTYPE, LPCSTR*, LPCSTR*) {}
