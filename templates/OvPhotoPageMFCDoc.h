// The photo-page document: a thin framework document over the page's
// TemplateContent. It owns the file stream behind the content, names
// untitled pages from string 1185, asks before a changed page closes, hands
// every command to the plug-in host first and the rest to the content.
//
// OvPhotoPageFrameWnd is the imaging layer's own plain page frame (no
// strip): it fits the view to the page and prepares drags of the page.
#pragma once

#include <cstdint>
#include <string>

#include "imagedoc/OvToolbarFrameWnd.h"
#include "platform/framework/Document.h"
#include "templates/PhotoPageView.h"
#include "templates/TemplateContent.h"

class CFrameWnd;
class PhotoPageViewCore;

// The untitled page name format (one %d) and the question before a changed
// page closes (one %1).
constexpr unsigned kUntitledPageFormat = 1185;
constexpr unsigned kAskToSavePage = 61699;
constexpr unsigned kSaveBeforeDragQuestion = 14009;
constexpr int kPageCommandPrintLook = 32777;

// The name of untitled page `number` (string 1185 read whole).
std::string UntitledPageName(int number);

class OvPhotoPageMFCDoc : public CDocument, public TemplateContent, public PhotoPageDocument {
    VL_RUNTIME_CLASS(OvPhotoPageMFCDoc, CDocument)
public:
    OvPhotoPageMFCDoc();
    ~OvPhotoPageMFCDoc() override;

    TemplateContent* GetTemplateContent() override { return this; }

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    void SetPathName(LPCSTR path, BOOL addToMRU = TRUE) override;
    BOOL SaveModified() override;
    void Serialize(CArchive&) override {}
    BOOL IsModified() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // The content's path update after a save: the stream and the document
    // take the new path.
    void SetFilePath(const FilePath& path) override;
    int CanClose() override { return SaveModified() ? 1 : 0; }

    // Whether any panel's page or the current work image is changed.
    bool PageChanged() const;
    // The print-look hook of command 32777 (the print dialogs fill it).
    using PrintLookHook = void (*)(ImageDescriptorRecord* image);
    static void SetPrintLookHook(PrintLookHook hook);

private:
    void ReplaceFileStream();
    bool RunPageCommand(UINT id);
    bool UpdatePageCommand(UINT id, CCmdUI* ui);
};

// The imaging layer's photo-page frame.
class OvPhotoPageFrameWnd : public OvToolbarFrameWnd {
    VL_RUNTIME_CLASS(OvPhotoPageFrameWnd, OvToolbarFrameWnd)
public:
    OvPhotoPageFrameWnd();

    int FillStripDragRecord(DragRecord* record) override;
    // The document's save before a drag (14009): 1 when the drag may go on.
    int PrepareDrag();
    OvPhotoPageMFCDoc* GetPageDocument() const;
};

// Fits the current panel's page into the area inside the edges and answers
// its size in window pixels (0, 0, width, height); the view core may be null.
RECT FitPhotoPageClientRect(PhotoPageViewCore* core, const RECT& area);
