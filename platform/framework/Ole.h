// The framework's OLE stand-ins, in-process only: data objects with named
// data formats, drag and drop between the program's own windows, and the
// server document, item and template-server classes the image document is
// built on. Nothing is offered to other programs: there is no embedding
// across processes.
#pragma once

#include "platform/framework/Document.h"
#include "platform/framework/Geometry.h"
#include "platform/framework/Wnd.h"

#include <map>
#include <set>
#include <vector>

using CLIPFORMAT = WORD;
using DROPEFFECT = DWORD;

constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_LINK = 4;
constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000;

// Data aspects of OnGetExtent.
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_THUMBNAIL = 2;
constexpr DWORD DVASPECT_ICON = 4;

// The number of a named data format: the same name always gets the same
// number (from 0xC000 on); predefined formats keep their small numbers.
CLIPFORMAT RegisterDataFormat(const char* name);
// The name of a registered format; empty for others.
CString DataFormatName(CLIPFORMAT format);

class COleDataObject;

// Data offered by a drag (or by copying): bytes per format, given at once
// or rendered when asked for.
class COleDataSource : public CCmdTarget {
    VL_RUNTIME_CLASS(COleDataSource, CCmdTarget)
public:
    COleDataSource() = default;

    // Copies the bytes of a global memory block and frees the block, as
    // the data source owns what it is given.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL data);
    void CacheData(CLIPFORMAT format, std::vector<BYTE> bytes);
    // The format is offered; OnRenderData makes the bytes when asked.
    void DelayRenderData(CLIPFORMAT format);
    void Empty();
    virtual BOOL OnRenderData(CLIPFORMAT format, std::vector<BYTE>& bytes);

    BOOL HasFormat(CLIPFORMAT format) const;
    std::vector<CLIPFORMAT> Formats() const;
    // The bytes of a format (rendered on demand); FALSE when not offered or
    // the rendering fails.
    BOOL GetData(CLIPFORMAT format, std::vector<BYTE>& bytes);

    // Tracks a drag from the press that is going on: the window under the
    // pointer is asked through its drop target; the button's release drops,
    // Escape cancels. With `startDragRect` the drag starts only once the
    // pointer leaves that screen rectangle. Answers the effect of the drop,
    // DROPEFFECT_NONE when nothing took it.
    DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT startDragRect = nullptr);

private:
    std::map<CLIPFORMAT, std::vector<BYTE>> cached_;
    std::set<CLIPFORMAT> delayed_;
};

// The receiving side's view of a data source.
class COleDataObject {
public:
    COleDataObject() = default;
    void Attach(COleDataSource* source) { m_pSource = source; }
    void Release() { m_pSource = nullptr; }
    BOOL IsDataAvailable(CLIPFORMAT format) const;
    BOOL GetData(CLIPFORMAT format, std::vector<BYTE>& bytes) const;
    // A new global memory block with the bytes (the caller frees it); null
    // when the format is not there.
    HGLOBAL GetGlobalData(CLIPFORMAT format) const;
    std::vector<CLIPFORMAT> Formats() const;
    COleDataSource* Source() const { return m_pSource; }

private:
    COleDataSource* m_pSource = nullptr;
};

// Makes a window a place to drop on. By default the calls go to the
// window's view (CView::OnDragEnter ...) when the window is a view.
class COleDropTarget : public CCmdTarget {
    VL_RUNTIME_CLASS(COleDropTarget, CCmdTarget)
public:
    COleDropTarget() = default;
    // Revokes a registration that is still there.
    ~COleDropTarget() override;

    BOOL Register(CWnd* wnd);
    void Revoke();
    CWnd* Window() const { return m_pWnd; }
    // The drop target registered for a window, or null.
    static COleDropTarget* FromWindow(HWND hwnd);

    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);

private:
    CWnd* m_pWnd = nullptr;
};

// Class ids name server classes.
struct CLSID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

class COleServerItem;

// A document that other programs could embed. Embedding happens only
// between the program's own windows: a document is embedded or active in
// place when its flags say so, and otherwise behaves as a plain document
// that can make its items.
class COleServerDoc : public CDocument {
    VL_RUNTIME_CLASS(COleServerDoc, CDocument)
public:
    COleServerDoc() = default;
    // Its items lose their document; an auto-deleting embedded item goes.
    ~COleServerDoc() override;

    BOOL IsEmbedded() const { return m_bEmbedded; }
    BOOL IsInPlaceActive() const { return m_bInPlaceActive; }
    // The item standing for the whole document, made on first use.
    COleServerItem* GetEmbeddedItem();
    virtual COleServerItem* OnGetEmbeddedItem() = 0;
    // Saving an embedded document updates its container.
    virtual BOOL OnUpdateDocument();
    // The changes of an embedded document belong to its container: the
    // container is brought up to date (unless the document is active in
    // place there) and nobody is asked. Other documents ask as usual.
    BOOL SaveModified() override;
    virtual void OnClose(DWORD saveOption);
    virtual void OnSetHostNames(LPCSTR host, LPCSTR hostObject);
    virtual void DestroyInPlaceFrame(BOOL recycle);
    void NotifyChanged();
    void NotifySaved();
    void NotifyClosed();
    // Tells every item of the document but `sender` that the document
    // changed (COleServerItem::OnUpdate), so containers showing an item can
    // bring it up to date.
    void UpdateAllItems(COleServerItem* sender, LPARAM hint = 0, CObject* hintObject = nullptr,
                        DWORD aspect = DVASPECT_CONTENT);
    // The items of the document, in the order they were made.
    const std::vector<COleServerItem*>& Items() const { return m_items; }

    // The container's zoom of the document shown in place: the numerator
    // and denominator sizes (1:1 when the container set none). TRUE when the
    // zoom is not 1:1.
    BOOL GetZoomFactor(SIZE* numerator, SIZE* denominator = nullptr) const;

    // Set while the document is active in place in a container window.
    BOOL m_bInPlaceActive = FALSE;
    // What the container shows the document at, set by the container side
    // when it activates the document in place.
    SIZE m_zoomNumerator{1, 1};
    SIZE m_zoomDenominator{1, 1};
    // The storage flags: the document remembers the storage it was given,
    // and that storage is the one it was loaded from. Writing a copy of the
    // document elsewhere clears both for the time of the copy.
    BOOL m_bRemember = TRUE;
    BOOL m_bSameAsLoad = TRUE;

protected:
    COleServerItem* m_pEmbeddedItem = nullptr;
    std::vector<COleServerItem*> m_items;
    friend class COleServerItem;
};

// The piece of a server document that travels as data: drawn, sized, and
// offered as a data source for the clipboard and for drags.
class COleServerItem : public CCmdTarget {
    VL_RUNTIME_CLASS(COleServerItem, CCmdTarget)
public:
    ~COleServerItem() override;

    COleServerDoc* GetDocument() const { return m_pDocument; }
    BOOL IsAutoDelete() const { return m_bAutoDelete; }
    virtual BOOL OnDraw(CDC* dc, CSize& size) = 0;
    // The document changed (UpdateAllItems); nothing to pass on by default,
    // as no container outside the program holds the item.
    virtual void OnUpdate(COleServerItem* sender, LPARAM hint, CObject* hintObject, DWORD aspect);
    // The size in hundredths of a millimetre; FALSE for aspects it cannot
    // give.
    virtual BOOL OnGetExtent(DWORD aspect, CSize& size);
    // A new data source with the item's data (the caller deletes it).
    virtual COleDataSource* OnGetClipboardData(BOOL includeLink, LPPOINT offset, SIZE* size);
    // Puts the item's formats into the data source: the item itself
    // ("Embed Source", rendered by serializing) and its descriptor.
    virtual void GetClipboardData(COleDataSource* source, BOOL includeLink, LPPOINT offset, SIZE* size);
    // Drags the item from `itemRect` (client units of the view being
    // dragged from) with the press at `offset` inside it.
    DROPEFFECT DoDragDrop(LPCRECT itemRect, CPoint offset, BOOL includeLink = FALSE,
                          DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE, LPCRECT startDragRect = nullptr);
    void Serialize(CArchive& ar) override;

    // ---- The item's data formats, for the data sources that offer it ------
    // "Embed Source": the item serialized (by default its document's
    // Serialize) into a temporary file and read back; FALSE when that fails.
    BOOL GetEmbedSourceData(std::vector<BYTE>& bytes);
    // "Object Descriptor" (and "Link Source Descriptor"): the offset of the
    // press and the size, four 32-bit little-endian values.
    static std::vector<BYTE> GetObjectDescriptorData(LPPOINT offset, SIZE* size);
    // "Link Source": the document's path; FALSE when the document has no
    // file to link to.
    BOOL GetLinkSourceData(std::vector<BYTE>& bytes) const;
    // CF_METAFILEPICT: the item drawn by OnDraw into an in-memory picture
    // (see kMetafilePictureHeaderBytes). FALSE when OnDraw fails or the
    // picture would be larger than kMaxMetafilePicturePixels.
    BOOL GetMetafileData(std::vector<BYTE>& bytes);

protected:
    COleServerItem(COleServerDoc* doc, BOOL autoDelete);
    friend class COleServerDoc;

    COleServerDoc* m_pDocument;
    BOOL m_bAutoDelete;
};

// The picture CF_METAFILEPICT carries here, in place of a recorded
// metafile: the mapping mode (MM_ANISOTROPIC) and the size in hundredths of
// a millimetre as three 32-bit little-endian values, then a packed DIB (a
// 40-byte BITMAPINFOHEADER and 32-bit rows, bottom row first) of what the
// item's OnDraw drew at the size it answered, one logical unit a pixel.
constexpr size_t kMetafilePictureHeaderBytes = 12;
constexpr LONG kMaxMetafilePicturePixels = 16L * 1024 * 1024;

// Application kinds of COleTemplateServer::UpdateRegistry.
enum OLE_APPTYPE { OAT_INPLACE_SERVER = 0, OAT_SERVER = 1, OAT_CONTAINER = 2, OAT_DISPATCH_OBJECT = 3,
                   OAT_DOC_OBJECT_SERVER = 4 };

// Connects a server class to the document template that makes its
// documents. Nothing is registered with the system here.
class COleTemplateServer : public CCmdTarget {
    VL_RUNTIME_CLASS(COleTemplateServer, CCmdTarget)
public:
    COleTemplateServer() = default;
    void ConnectTemplate(const CLSID& clsid, CDocTemplate* docTemplate, BOOL multiInstance);
    void UpdateRegistry(OLE_APPTYPE appType = OAT_INPLACE_SERVER, LPCSTR* filters = nullptr, LPCSTR* overwriteFilters = nullptr);
    static BOOL RegisterAll() { return TRUE; }
    CDocTemplate* Template() const { return m_pDocTemplate; }

private:
    CLSID m_clsid{};
    CDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bMultiInstance = FALSE;
};

// Starting and ending OLE: always available here.
BOOL AfxOleInit();
