// The content of an image document: it owns the journal document that
// holds the image, knows the media entry the image was opened from, the
// image window that shows it and the view core its commands act through.
// It decides whether one more image may be adopted at all, takes images
// handed over through process-wide pending slots before the framework makes
// the document, names untitled images, reloads the image from its file and
// adopts the file a Save As wrote.
//
// It is never made by itself: it is the second base of the image document,
// which supplies the operations that need the framework.
#pragma once

#include <cstdint>

#include "imagedoc/DocumentContentBase.h"
#include "model/ImageDocumentCalls.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"
#include "resources/CommandIds.h"

class ImageViewCore;
struct CommandUiState;
class JournalDocument;
class MediaFile;
class PictureFrameBase;
struct ImageDescriptorRecord;
struct ImageSizeRequest;
struct ImageWindowRecord;

// At most this many image windows: a new image may become the 100th, a
// file or a handed-over image the 101st.
constexpr int16_t ImageWindowLimit = 100;

// Strings of the resource library.
constexpr UINT kStringPictureEdit = 8501;     // name of a template picture being edited
constexpr UINT kStringTooManyImages = 10004;
constexpr UINT kStringJournalNotWritten = 10006;
constexpr UINT kStringJournalNotCreated = 10007;
constexpr UINT kStringFilterStopsJournal = 10008;

// ---- Pending slots --------------------------------------------------------------
// What the next image document takes when the framework makes it. The
// adopting operations take the entry, the new image, the journal document
// and the picture edit, and clear the last three; the entry, area and
// resolution stay until they are set again.
//
// A pending entry that no document has taken belongs to the slot: setting
// another entry releases it, and so does ReleasePendingDocumentState. An
// entry a document took is that document's; the slot forgets it when the
// document releases it.
void SetPendingOpenEntry(MediaFile* entry);
void SetPendingNewImage(ImageDescriptorRecord* image);
void SetPendingJournalDocument(JournalDocument* journal);
void SetPendingPictureEdit(PictureFrameBase* frame);
// A rectangle of the source image in percent, or null for all of it.
void SetPendingOpenArea(const ShortRect* area);
void SetPendingOpenResolution(int32_t mode, int16_t value);
MediaFile* GetPendingOpenEntry();
ImageDescriptorRecord* GetPendingNewImage();
JournalDocument* GetPendingJournalDocument();
// The area the next open reads (false, and `area` left alone, for the
// whole image) and its resolution mode and value.
bool GetPendingOpenArea(ShortRect* area);
void GetPendingOpenResolution(int32_t* mode, int16_t* value);
// Releases what the slots hold that no document took (the entry, the new
// image and the journal document) and empties every slot; at shut-down.
void ReleasePendingDocumentState();

// The next image document opens without reading its pixels and adds no
// recent-file entry, until EndDeferredLoad.
void DeferNextImageLoad();
// Takes a deferral back that no document took.
void CancelDeferredImageLoad();
// The number of image documents alive.
int16_t GetImageDocumentCount();

class ImageDocumentData : public DocumentContentBase {
public:
    // Counts the document; takes the deferral switch as its deferred-load flag.
    ImageDocumentData();
    // A picture being edited goes back to its frame with the journal
    // document; otherwise the journal document is released. Then the media
    // entry and the undo data go.
    ~ImageDocumentData() override;

    // ---- Adopting an image ------------------------------------------------------
    // The pending new image: converted to 24-bit RGB, adopted changed and
    // untitled, named from string 8500 with the next title number. 1, or 0
    // with nothing adopted (100 or more other image windows: string 10004).
    int OnNewDocument() override;
    // The pending journal document, else a journal document made from the
    // pending entry: adopted unchanged with the entry's path, or, for a
    // template picture, named from string 8501. 1, or 0 (more than 100
    // other image windows: string 10004).
    int OnOpenDocument(const FilePath& path) override;
    // Reads the adopted image's pixels with the pending area and resolution.
    int LoadImage();
    // Clears this document's deferred-load flag and switches deferral off.
    void EndDeferredLoad();
    // Opens the entry into this document at 72 dots per inch.
    virtual int OpenEntry(MediaFile* entry);

    ImageDescriptorRecord* GetImage() const { return image_; }
    JournalDocument* GetJournalDocument() const { return journal_; }
    MediaFile* GetMediaEntry() override;
    MediaFile* OwnedMediaEntry() const { return mediaEntry_; }
    int HasImage() const { return imagePresent_; }
    int IsDeferredLoad() const { return deferredLoad_; }
    ImageWindowRecord* GetCurrentImageWindow() const { return imageWindow_; }
    ImageViewCore* GetViewCore() const { return viewCore_; }
    // 1 when the whole image is selected: an active, built outline, the base
    // plane current and its selection rectangle as wide and as high as it.
    int IsWholeImageSelected() const;

    // ---- Changed state and closing ----------------------------------------------
    void SetModified(int flag) override;
    // 1 when the image is changed and is no template picture being edited.
    int IsModified() override;
    int CanClose() override;

    // ---- The image window --------------------------------------------------------
    // Fetches the image window from the document's view and records its view
    // core as the current one. Every command body that acts on the window
    // calls it first.
    void RefreshImageWindow();
    virtual void SetViewCore(ImageViewCore* core);
    virtual void RefreshViewCores() = 0;
    virtual ImageWindowRecord* GetImageWindow() = 0;
    // Redraws the document's views.
    virtual void UpdateAllViews(LPARAM hint) = 0;
    virtual int ReservedE() = 0;
    // The image windows of this document's own views. The framework makes a
    // document's frame and view before the document adopts its image, so
    // the image-window limit leaves them out: it counts the other windows.
    virtual int16_t CountOwnImageWindows() { return 0; }

    // ---- Bringing the image up to date from its source -------------------------
    // Whether the image can be read again from its source: 0 while its
    // record carries no source mark, and no record the engine makes
    // carries one yet.
    virtual int CanUpdateFromSource();
    // Reads the image again from its source and redraws its windows; with
    // no source marked there is nothing to read.
    virtual void UpdateFromSource();

    // ---- Files -----------------------------------------------------------------
    virtual void CloseDocument();
    virtual MediaFile* GetSourceEntry();
    // Hands the value to the media entry (its tag) and answers it.
    virtual int32_t SetEntryOption(int32_t value);
    // The document's file path changed (the image document shows it).
    virtual void OnPathChanged();
    // Text still being typed on a window of this image is stored, so that
    // a save takes it and a close asks about it.
    void CommitTextBeingTyped();
    // Everything still pending on a window of this image goes into it: the
    // text being typed and a shape still being drawn (a curve waiting with
    // its handles), so that a save or a print takes what the window shows
    // and a close asks about it.
    void CommitPendingEdits();
    // File Save: for an untitled image the same as Save As.
    virtual void FileSave();
    virtual void FileSaveAs();
    // Update bodies: Save while the image is changed, Save As always.
    void UpdateFileSave(CommandUiState* state);
    void UpdateFileSaveAs(CommandUiState* state);
    // A new journal document read from the media entry, or null; `status`
    // takes the reading's status (-12345 when the user has been told).
    JournalDocument* ReloadFromFile(int16_t* status = nullptr);
    // Replaces the image by the file's; nothing changes when it cannot be read.
    void RevertToFile();
    // An independent copy of the image as its file holds it, or null.
    ImageDescriptorRecord* LoadStoredCopy();
    JournalDocument* OpenEntryAsJournalDocument(MediaFile* entry, int mode, const ImageSizeRequest* request);
    JournalDocument* ReplayJournalCopy(JournalDocument* journal, const ImageSizeRequest* request);
    // Writes the journal file through the entry; 1, or -1 after string
    // 10007 (not created) or 10006 (not written).
    int16_t SaveAsJournal(MediaFile* entry);
    // Takes over the file a Save As wrote.
    void AdoptSavedFile(MediaFile* entry, int16_t fileType, int32_t formatOptions);
    // Discards the older, then the newer undo versions of the first plane.
    void DiscardImageVersions();

    // ---- Commands ------------------------------------------------------------------
    // Opens the operation of the command in the effect dialog for the image;
    // the operation that works from an example picture asks for one first.
    virtual void RunCommandInEditDialog(UINT id);

    // ---- Edit and selection commands (ImageEditCommands.cpp) ---------------------------
    // Bodies of the Edit menu: each fetches the image window first and hands
    // its engine code to the command executor or the engine's dispatcher.
    template <int16_t Code>
    void EngineCommandBody() { RunEngineCommand(Code); }
    template <int16_t Code>
    void DispatchedCommandBody() { RunDispatchedCommand(Code); }
    void RunEngineCommand(int16_t code);
    void RunDispatchedCommand(int16_t code);
    // Makes the registered tool current (free resize 0x3201, free rotate
    // 0x3202); checked while it is.
    template <int32_t ToolId>
    void RegisteredToolBody() { ChooseRegisteredTool(ToolId); }
    template <int32_t ToolId>
    void RegisteredToolUpdate(CommandUiState* state) { UpdateRegisteredTool(ToolId, state); }
    void ChooseRegisteredTool(int32_t toolId);
    void UpdateRegisteredTool(int32_t toolId, CommandUiState* state);
    // Cut and Copy make a new image content the application's clipboard
    // content first.
    void Cut();
    void Copy();
    // A CF_DIB another program offers replaces the engine clipboard's image
    // first; then Paste.
    void PasteWithImport();
    // Engine command 5044; the floating plane's blend controls start over
    // (their enabled flag kept).
    void Paste();
    // Paste, then the floating plane's opacity 75 resp. 25, journaled as
    // the blend controls.
    void PasteThreeQuarters();
    void PasteOneQuarter();
    void PasteAtOpacity(uint16_t opacity);
    // Paste inside (5059) or outside (5052) the selection, the system
    // clipboard's CF_DIB taken in when the engine clipboard is empty.
    void PasteIntoSelection();
    void PasteOutsideSelection();
    // Reads a file the user chooses into the engine clipboard, then Paste.
    void PasteFromFile();
    void ChooseCropTool();
    void RunFloatImageControls();
    // Draws the selected text object into the pixels with undo.
    void RenderSelectedText();
    // Deletes the selected text object, then draws every text object into
    // the pixels with undo and deletes them all.
    void FlattenTextObjects();
    // Commands whose menu entries exist but which do nothing here.
    void NoCommandAction();
    // Selects the polygon through the points (x, y pairs in image pixels)
    // with the polygon selection tool: 1, or 0 with the selection as it was
    // for a point outside the image, more than 8192 points, or no window.
    int SelectPolygon(int count, const POINT* points);

    // Update bodies of the Edit menu.
    void UpdateUndo(CommandUiState* state);
    void UpdateRedo(CommandUiState* state);
    void UpdateCutCopy(CommandUiState* state);
    void UpdatePaste(CommandUiState* state);
    void UpdatePasteIntoSelection(CommandUiState* state);
    void UpdateClear(CommandUiState* state);
    void UpdateCrop(CommandUiState* state);
    void UpdateChooseCropTool(CommandUiState* state);
    void UpdateFloatImageControls(CommandUiState* state);
    void UpdateSelectAll(CommandUiState* state);
    void UpdateNeedsSelection(CommandUiState* state);
    void UpdateSelectionChannels(CommandUiState* state);
    // Load from or save in the selection store of plane bit `Bit` (0x10,
    // 0x20, 0x40): only while the picture has that plane.
    template <uint8_t Bit>
    void UpdateSelectionStore(CommandUiState* state)
    {
        UpdateSelectionStore(state, Bit);
    }
    void UpdateSelectionStore(CommandUiState* state, uint8_t bit);
    void UpdateRenderSelectedText(CommandUiState* state);
    void UpdateFlattenTextObjects(CommandUiState* state);

    // ---- Undo data kept for the undo store --------------------------------------------
    const BYTE* GetUndoData(uint16_t* length) const;
    void SetUndoData(BYTE* data, uint16_t length);
    // What the undo store tells the owner about that data: the data held when
    // an undo starts, the data held after a redo, and the data stored in a
    // version the tiled memory drops. The document keeps nothing of them.
    virtual void OnBeforeUndo(const BYTE* data, uint16_t length);
    virtual void OnAfterRedo(const BYTE* data, uint16_t length);
    virtual void OnVersionPurged(const BYTE* data, uint16_t length);

protected:
    // Adopts the journal document's image: owner this object, the given
    // picture-edit link.
    void TakeJournalImage(PictureFrameBase* pictureEdit);
    void ReleaseJournalDocument();
    // Replaces the media entry (the old one is released).
    void SetMediaEntry(MediaFile* entry);

    ImageViewCore* viewCore_ = nullptr;
    JournalDocument* journal_ = nullptr;
    ImageDescriptorRecord* image_ = nullptr;
    ImageWindowRecord* imageWindow_ = nullptr;
    MediaFile* mediaEntry_ = nullptr;
    int32_t deferredLoad_ = 0;
    int32_t imagePresent_ = 0;
    BYTE* undoData_ = nullptr;
    uint16_t undoDataLength_ = 0;
};

// True while `owner` is the data object of an image document that exists:
// undo versions outlive the document that stored them.
bool IsLiveImageDocumentData(const void* owner);

// Makes the journal document for an entry: a journal file (kind 8) is read
// as one, any other entry as the image it names. Null when it cannot be
// made ready; `status` takes the journal document's status.
JournalDocument* MakeJournalDocumentForEntry(MediaFile* entry, int16_t* status = nullptr);

// Says that the file at `path` cannot be opened, when it cannot: the readers
// report nothing for a file they could not open. 1 when it was said.
int ReportUnopenableFile(const char* path);
