// The document of every image window. It is the framework's OLE server
// document with the image document data as its second base: the data holds
// the image and the bodies of the image commands, the document adds what
// needs the framework. That is reading and writing the image through the
// framework's archive when the document is embedded, the save question,
// the title and path, the notices a container needs, the routing of
// commands to the plug-in host and to the registered command objects, and
// the command map that ties menu commands to their bodies.
#pragma once

#include "imagedoc/ImageDocumentData.h"
#include "model/CommandUiState.h"
#include "platform/framework/File.h"
#include "platform/framework/Ole.h"
#include "services/DynString.h"

class CCmdUI;
class TmmTypedImage;

class OvImageMFCDoc : public COleServerDoc, public ImageDocumentData {
    VL_RUNTIME_CLASS(OvImageMFCDoc, COleServerDoc)
public:
    OvImageMFCDoc() = default;
    // Tells the application that no image view is active when no image
    // window is left.
    ~OvImageMFCDoc() override;

    // ---- Framework operations ----------------------------------------------------
    // Embedded documents store their image as a JPEG of quality 95, through
    // a temporary file when the container's storage has no path; any
    // failure throws CArchiveException (cause 5).
    void Serialize(CArchive& ar) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Untitled images take their untitled name, template pictures
    // "JOURNL<n>"; neither they nor a deferred document enter the recent
    // file list.
    void SetPathName(LPCSTR path, BOOL addToMRU = TRUE) override;
    // A new image from the pending slot (an embedded document runs the New
    // Image dialog for it first).
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    using ImageDocumentData::OnOpenDocument;
    // The save question of a changed image; an embedded one hands its image
    // to the container instead.
    BOOL SaveModified() override;
    BOOL OnUpdateDocument() override;
    COleServerItem* OnGetEmbeddedItem() override;
    void OnClose(DWORD saveOption) override;
    void OnSetHostNames(LPCSTR host, LPCSTR hostObject) override;
    void DestroyInPlaceFrame(BOOL recycle) override;
    // A window of the picture that closed took its view core and image
    // window with it: when the commands went through them, the document
    // attaches to a window that is left.
    void OnChangedViewList() override;

    // Makes an image entry of the file the pending entry; 0 when the file
    // does not open for reading.
    int PrepareOpenFromPath(const char* path);
    // Reads an image file (its format chosen by the extension) into a typed
    // image of its own, the caller's to delete; null when the file cannot
    // be opened or read.
    virtual TmmTypedImage* LoadImageFileAsTypedImage(const char* path);
    // Sets both storage flags (remember the storage, it is the one loaded
    // from); the server item clears them while it writes a copy.
    void SetStorageFlags(BOOL value);

    // ---- What the document supplies to its data ----------------------------------------
    int CanClose() override;
    void CloseDocument() override;
    void RefreshViewCores() override;
    void OnPathChanged() override;
    int ReservedE() override { return 0; }
    // The image window of the document's first view, whose core becomes the
    // attached view core; null without a view.
    ImageWindowRecord* GetImageWindow() override;
    // One for each view of the document that holds an image window.
    int16_t CountOwnImageWindows() override;
    void UpdateAllViews(LPARAM hint) override;

    // After the commands marked so: an embedded or in-place document puts a
    // floating selection down (select none) and marks itself changed for
    // its container.
    void NotifyAfterCommand();
    // The body of one of the rows of ImageDocumentCommands.h, with the
    // after-command notification when the row asks for it; its status.
    int16_t RunImageDocumentCommand(UINT id);
    const char* GetTemporaryFileName() const { return temporaryFileName_; }

protected:
    const CommandMap* GetCommandMap() const override;
    // The command map's handlers: the command body of the id, and its update
    // body filling a CommandUiState that goes to the command-update object.
    void OnImageCommand(UINT id);
    void OnUpdateImageCommand(CCmdUI* commandUi);
    void RunUpdateBody(CCmdUI* commandUi, void (ImageDocumentData::*body)(CommandUiState*), bool withCheck);

    // The command objects of the application's command registry.
    BOOL UpdateRegisteredCommand(UINT id, CCmdUI* commandUi);
    BOOL RunRegisteredCommand(UINT id);

private:
    bool OpenTemporaryFile();
    void DeleteTemporaryFile();
    bool WriteEmbeddedImage(CFile* file);
    bool ReadEmbeddedImage(CFile* file);
    bool CopyTemporaryFileToArchive(CArchive& ar);
    bool CopyArchiveToTemporaryFile(CArchive& ar);
    // Engine command 5057 on the image window, the framework's modified flag
    // and the items told of the change.
    void PushImageToContainer(bool selectNone);

    DynString spare_;
    int32_t embeddingLatch_ = 0;
    CFile temporaryFile_;
    char temporaryFileName_[260] = {};
};

// The image document the product's templates make.
class CVellunaMFCDoc : public OvImageMFCDoc {
    VL_RUNTIME_CLASS(CVellunaMFCDoc, OvImageMFCDoc)
public:
    CVellunaMFCDoc() = default;
};
