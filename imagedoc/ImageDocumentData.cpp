/*
 * Keeps one open picture together with its file entry, its journal document and its image, from
 * creation through saving and reverting to closing. Callers first fill the pending slots;
 * OnNewDocument or OnOpenDocument then takes over what they hold and clears the slots it has
 * taken. The journal document owns the image, so image_ is only a borrowed pointer that has to be
 * renewed through TakeJournalImage whenever journal_ changes. Revert loads a second journal
 * document and swaps it in only once it is complete. A list of live documents lets other layers
 * test an owner pointer and decides whether a pending entry may be deleted.
 */
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/ImageDocumentCalls.h"
#include "model/FileTypeCodes.h"
#include "model/MediaFile.h"
#include "model/UndoStore.h"
#include "platform/win/Dialogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imagedoc/FixByExampleCalls.h"
#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageViewCore.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/PictureFrameBase.h"
#include "imagedoc/UntitledName.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "model/ApplicationFolderSettings.h"
#include "model/CommandUiState.h"
#include "model/FileFormatCalls.h"
#include "model/ImageModeConversion.h"
#include "model/JournalOperationRecord.h"
#include "model/SelectionOutline.h"
#include "model/WindowPixelLayout.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/ReplacingFile.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/PendingToolAction.h"
#include "tools/TextEditBox.h"

namespace {

// The pending slots.
MediaFile* g_pendingEntry = nullptr;
// Owned by the slot until OnNewDocument hands the image to a journal document;
// ReleasePendingDocumentState frees one that was never taken.
ImageDescriptorRecord* g_pendingNewImage = nullptr;
JournalDocument* g_pendingJournal = nullptr;
// Borrowed: releasing the pending state forgets the frame without deleting it.
PictureFrameBase* g_pendingPictureEdit = nullptr;
// Kept apart from the rectangle, so that an empty area can be told from no area at all.
bool g_hasPendingArea = false;
ShortRect g_pendingArea;
int32_t g_pendingResolutionMode = 0;
int16_t g_pendingResolutionValue = 0;

// Copied by each document as it is constructed and not reset by that, so it holds for later
// documents too until EndDeferredLoad or CancelDeferredImageLoad clears it.
bool g_deferNextLoad = false;
// The live documents, in the order they were made; their number is the
// document count.
std::vector<ImageDocumentData*> g_liveDocuments;
// The next title number of an untitled image or a template picture.
uint16_t g_titleCounter = 1;

// The progress text of a revert (its engine command).
constexpr unsigned kRevertProgressText = 5026;
constexpr int32_t kGifTransparencyBit = 0x100;
constexpr UINT kCreateForWriting = 0x1000 | 0x0001 | 0x8000; // create, write, untranslated bytes

// An entry found here is deleted by its document; the pending slot must not delete it as well.
bool OwnedByLiveDocument(const MediaFile* entry)
{
    return entry != nullptr && std::any_of(g_liveDocuments.begin(), g_liveDocuments.end(),
                                           [entry](const ImageDocumentData* d) { return d->OwnedMediaEntry() == entry; });
}

// The title number that the next untitled image or template picture gets.
int16_t TakeTitleNumber() { return static_cast<int16_t>(g_titleCounter++); }

void ShowString(UINT id, UINT type)
{
    AfxMessageBox(id, type, 0);
}

// A file that is gone or may not be read is said so by its path; the
// readers report nothing for a file they could not open.
constexpr UINT kCannotOpenFileString = 1184; // "The file %s cannot be opened."

} // namespace

// Answers 1 only when the message was shown, which lets RevertToFile avoid a second one. A null or
// empty path, a file that opens and a missing message text all give 0.
int ReportUnopenableFile(const char* path)
{
    if (path == nullptr || *path == '\0')
        return 0;
    // A folder that has taken the file's name opens for the C library but
    // holds no picture: it is no file either.
    struct stat facts {};
    const bool folder = ::stat(path, &facts) == 0 && S_ISDIR(facts.st_mode);
    if (!folder) {
        if (std::FILE* file = std::fopen(path, "rb")) {
            std::fclose(file);
            return 0;
        }
    }
    const std::string format = LoadResourceText(kCannotOpenFileString, 256);
    if (format.empty())
        return 0;
    AfxMessageBox(FormatResourceText(format.c_str(), path, 0).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    return 1;
}

// ---- Pending slots ----------------------------------------------------------------

void SetPendingOpenEntry(MediaFile* entry)
{
    // The slot owns its entry only while no live document does. Setting the same entry again must
    // not delete it, hence the first test.
    if (g_pendingEntry != entry && !OwnedByLiveDocument(g_pendingEntry))
        delete g_pendingEntry;
    g_pendingEntry = entry;
}
void SetPendingNewImage(ImageDescriptorRecord* image) { g_pendingNewImage = image; }
void SetPendingJournalDocument(JournalDocument* journal) { g_pendingJournal = journal; }
void SetPendingPictureEdit(PictureFrameBase* frame) { g_pendingPictureEdit = frame; }
void SetPendingOpenArea(const ShortRect* area)
{
    // Null withdraws the area, and later loads then read the whole picture.
    g_hasPendingArea = area != nullptr;
    g_pendingArea = area != nullptr ? *area : ShortRect();
}
void SetPendingOpenResolution(int32_t mode, int16_t value)
{
    g_pendingResolutionMode = mode;
    g_pendingResolutionValue = value;
}
MediaFile* GetPendingOpenEntry() { return g_pendingEntry; }
ImageDescriptorRecord* GetPendingNewImage() { return g_pendingNewImage; }
JournalDocument* GetPendingJournalDocument() { return g_pendingJournal; }

bool GetPendingOpenArea(ShortRect* area)
{
    // *area is left as it was when no area is pending, so the caller must look at the answer
    // first.
    if (g_hasPendingArea && area != nullptr)
        *area = g_pendingArea;
    return g_hasPendingArea;
}

void GetPendingOpenResolution(int32_t* mode, int16_t* value)
{
    if (mode != nullptr)
        *mode = g_pendingResolutionMode;
    if (value != nullptr)
        *value = g_pendingResolutionValue;
}

void ReleasePendingDocumentState()
{
    // Going through the setter spares an entry that a live document has already taken. The pending
    // journal and new image are freed outright, so whoever takes one must clear its slot.
    SetPendingOpenEntry(nullptr);
    FreeImage(g_pendingNewImage);
    g_pendingNewImage = nullptr;
    delete g_pendingJournal;
    g_pendingJournal = nullptr;
    g_pendingPictureEdit = nullptr;
    SetPendingOpenArea(nullptr);
    SetPendingOpenResolution(0, 0);
}

void DeferNextImageLoad() { g_deferNextLoad = true; }
void CancelDeferredImageLoad() { g_deferNextLoad = false; }
int16_t GetImageDocumentCount() { return static_cast<int16_t>(g_liveDocuments.size()); }

// A journal document that comes back has status 0; one with another status is deleted here.
// *status keeps its code even then, and is -1 when there was no entry or nothing could be
// constructed.
JournalDocument* MakeJournalDocumentForEntry(MediaFile* entry, int16_t* status)
{
    if (status != nullptr)
        *status = -1;
    if (entry == nullptr)
        return nullptr;
    JournalDocument* journal = entry->GetKind() == kEntryKindJournal ? JournalDocument::ConstructFromJournalFile(entry)
                                                                     : JournalDocument::ConstructFromEntry(entry);
    if (journal != nullptr && status != nullptr)
        *status = journal->GetStatus();
    if (journal != nullptr && journal->GetStatus() != 0) {
        delete journal;
        journal = nullptr;
    }
    return journal;
}

// ---- Construction ---------------------------------------------------------------------

ImageDocumentData::ImageDocumentData()
{
    // The undo store and the file layer reach documents through these.
    InstallImageDocumentOwnerCalls();
    // Taken once, here: changing the global flag later does not affect a document that already
    // exists.
    deferredLoad_ = g_deferNextLoad ? 1 : 0;
    g_liveDocuments.push_back(this);
}

ImageDocumentData::~ImageDocumentData()
{
    // The journal document goes to exactly one owner: the picture frame when the image has one,
    // otherwise it is deleted. Both pointers are then cleared, since neither may be used from here
    // on.
    if (journal_ != nullptr) {
        auto* frame = image_ != nullptr ? static_cast<PictureFrameBase*>(image_->pictureEdit) : nullptr;
        if (frame != nullptr) {
            // The image outlives this document in the frame: it must not
            // lead back here.
            image_->documentData = nullptr;
            frame->EndPictureEdit(journal_);
        } else
            delete journal_;
        journal_ = nullptr;
        image_ = nullptr;
    }
    SetMediaEntry(nullptr);
    if (undoDataLength_ != 0)
        delete[] undoData_;
    undoData_ = nullptr;
    undoDataLength_ = 0;
    // Done last, so that the document still counts as the owner of its entry while that is being
    // released. From here on IsLiveImageDocumentData answers false for this address.
    g_liveDocuments.erase(std::remove(g_liveDocuments.begin(), g_liveDocuments.end(), this), g_liveDocuments.end());
}

void ImageDocumentData::SetMediaEntry(MediaFile* entry)
{
    if (entry == mediaEntry_)
        return;
    // The pending slot may name the entry about to be deleted; it is cleared first so that it does
    // not keep a dangling pointer.
    if (g_pendingEntry == mediaEntry_)
        g_pendingEntry = nullptr;
    delete mediaEntry_;
    // The document owns the entry from here on and deletes it when another replaces it or when the
    // document is destroyed.
    mediaEntry_ = entry;
}

void ImageDocumentData::TakeJournalImage(PictureFrameBase* pictureEdit)
{
    // Call this after each change of journal_. Without a journal document image_ becomes null, and
    // callers test that to see whether there is a picture.
    image_ = journal_ != nullptr ? journal_->GetImage() : nullptr;
    if (image_ == nullptr)
        return;
    image_->documentData = this;
    image_->pictureEdit = pictureEdit;
}

void ImageDocumentData::ReleaseJournalDocument()
{
    // The image is freed with its journal document, so image_ has to be cleared along with it.
    // Links held elsewhere, such as the window's image pointer, are for the caller to renew.
    delete journal_;
    journal_ = nullptr;
    image_ = nullptr;
}

// ---- Adopting an image -------------------------------------------------------------

int ImageDocumentData::OnNewDocument()
{
    if (CountImageWindows() - CountOwnImageWindows() >= ImageWindowLimit) {
        ShowString(kStringTooManyImages, MB_OK);
        return 0;
    }
    ImageDescriptorRecord* image = g_pendingNewImage;
    if (image == nullptr)
        return 0;
    // When the conversion fails the image stays in the pending slot, and
    // ReleasePendingDocumentState still frees it.
    if (image->depth != 24 && ConvertImageMode(nullptr, image, kConvertToRgb) != 0)
        return 0;
    // Drops the versions made so far, so that the conversion to RGB is not left as a step to undo.
    DiscardOlderVersions(&image->planes[0]);
    journal_ = JournalDocument::ConstructFromImage(image, false);
    if (journal_ == nullptr || journal_->GetStatus() != 0) {
        // A journal document that took the record frees it with itself.
        if (journal_ != nullptr && journal_->GetImage() == image)
            g_pendingNewImage = nullptr;
        ReleaseJournalDocument();
        return 0;
    }
    journal_->GetOperationList()->StopRecording();
    TakeJournalImage(nullptr);
    // The journal document owns the image now; left in the slot, it would be freed a second time
    // by ReleasePendingDocumentState.
    g_pendingNewImage = nullptr;

    UntitledFlag = 1;
    SetModified(1);

    // A number other than 0 marks the picture as having no file of its own: FileSave then turns to
    // FileSaveAs.
    image_->untitledNumber = TakeTitleNumber();
    SetName(LoadUntitledName(kStringUntitledImage, 10, image_->untitledNumber).c_str());

    ContentReady = 1;
    imagePresent_ = 1;
    return 1;
}

int ImageDocumentData::OnOpenDocument(const FilePath&)
{
    if (CountImageWindows() - CountOwnImageWindows() > ImageWindowLimit) {
        ShowString(kStringTooManyImages, MB_OK);
        return 0;
    }
    // A journal document that is already made takes precedence over the pending entry. The test
    // before the release keeps the document from deleting the very journal it is about to adopt.
    if (g_pendingJournal != nullptr) {
        if (journal_ != g_pendingJournal)
            ReleaseJournalDocument();
        journal_ = g_pendingJournal;
    } else {
        // An entry another document already took is not taken twice.
        MediaFile* entry = g_pendingEntry;
        // The document's own entry is allowed through, so the same document can be opened again on
        // it.
        if (entry != mediaEntry_ && OwnedByLiveDocument(entry))
            entry = nullptr;
        SetMediaEntry(entry);
        // The image and its journal keep the file's path in buffers of their
        // own size: a longer path would be cut, and Save would write the
        // picture to the file the cut path names.
        if (entry != nullptr && entry->GetPathText() != nullptr &&
            std::strlen(entry->GetPathText()) >= sizeof(ImageDescriptorRecord::path)) {
            // A path exactly as long as the buffer is refused too, because the terminating zero
            // needs a byte of its own.
            ReportErrorCode(kStatusNameTooLong, 0);
            vl::platform::NoteUserTold();
            return 0;
        }
        ReleaseJournalDocument();
        journal_ = MakeJournalDocumentForEntry(mediaEntry_);
        if (journal_ == nullptr)
            return 0;
    }
    TakeJournalImage(g_pendingPictureEdit);
    // Both slots are emptied once their contents are taken, so the next document does not pick up
    // this frame, nor the release of the pending state delete this journal.
    g_pendingPictureEdit = nullptr;
    g_pendingJournal = nullptr;
    if (image_ == nullptr)
        return 0;

    // A document with deferred loading opens without its pixels; imagePresent_ is then set by a
    // later LoadImage.
    if (!deferredLoad_ && !LoadImage())
        return 0;

    UntitledFlag = 0;
    SetModified(0);

    if (image_->pictureEdit == nullptr) {
        if (MediaFile* source = GetSourceEntry()) {
            FilePath path;
            SetFilePath(source->GetPath(path));
        }
    } else {
        // A picture edited inside a page gets a numbered title in place of its file's path, and
        // the number sends FileSave to FileSaveAs.
        image_->untitledNumber = TakeTitleNumber();
        SetName(LoadUntitledName(kStringPictureEdit, 10, image_->untitledNumber).c_str());
        UntitledFlag = 1;
    }

    // A GIF's transparent colour becomes the background colour.
    if (image_->fileType == kFileTypeGif && (image_->formatOptions & kGifTransparencyBit)) {
        // The low byte of formatOptions is the palette index and bit 0x100 says that it counts.
        // With 0x105, for example, entry 5 supplies the three colour bytes.
        const auto& entry = image_->palette.entries[image_->formatOptions & 0xFF];
        const BYTE colour[4] = {entry[0], entry[1], entry[2], 0};
        SetBackgroundColor(colour);
    }

    ContentReady = 1;
    return 1;
}

// Reads the pending area and resolution at the time of the call, so a deferred load needs those
// slots still set. Answers 1 on success and 0 on failure; the journal document stays in place
// either way.
int ImageDocumentData::LoadImage()
{
    if (journal_ == nullptr || image_ == nullptr)
        return 0;
    ImageSizeRequest record;
    // Only mode 2 carries a size request; in other modes the pending value is not passed on.
    const bool withRecord = g_pendingResolutionMode == 2;
    if (withRecord) {
        record.mode = 0;
        record.resolution = static_cast<uint16_t>(g_pendingResolutionValue);
        record.keepResolution = 1;
    }
    const int16_t status = journal_->LoadImageAndReplay(g_hasPendingArea ? &g_pendingArea : nullptr,
                                                       g_pendingResolutionMode, withRecord ? &record : nullptr);
    // Only negative codes are failures; a positive status counts as loaded.
    if (status < 0) {
        // Reported already, or cancelled by the user: nothing more to say.
        if (status == kStatusAlreadyReported)
            vl::platform::NoteUserTold();
        return 0;
    }
    DiscardOlderVersions(&image_->planes[0]);
    // FileSave asks the list whether it still records: a picture opened from a journal file and
    // not recording is saved under a new name.
    journal_->GetOperationList()->StopRecording();
    imagePresent_ = 1;
    return 1;
}

void ImageDocumentData::EndDeferredLoad()
{
    deferredLoad_ = 0;
    // Clears the global flag as well, so documents made after this one load at once again.
    g_deferNextLoad = false;
}

// Loads directly, without OnOpenDocument: name, path and untitled state stay as they are. If it
// fails, the journal document is dropped but the entry remains with the document.
int ImageDocumentData::OpenEntry(MediaFile* entry)
{
    SetPendingOpenEntry(entry);
    SetPendingOpenResolution(1, 72);
    SetPendingOpenArea(nullptr);
    SetMediaEntry(entry);
    ReleaseJournalDocument();
    journal_ = MakeJournalDocumentForEntry(entry);
    if (journal_ != nullptr) {
        TakeJournalImage(nullptr);
        if (journal_->LoadImageAndReplay(nullptr, 1, nullptr) >= 0) {
            ContentReady = 1;
            imagePresent_ = 1;
            return 1;
        }
    }
    ReleaseJournalDocument();
    return 0;
}

MediaFile* ImageDocumentData::GetMediaEntry() { return mediaEntry_; }

// ---- Changed state and closing ---------------------------------------------------------

void ImageDocumentData::SetModified(int flag)
{
    // The flag is kept in the image, so it is lost with it. Code that swaps the journal document
    // has to set it after TakeJournalImage, and without an image the call has no effect.
    if (image_ != nullptr)
        image_->changed = flag;
}

int ImageDocumentData::IsModified()
{
    // A picture edited in a frame never counts as modified here, so closing it asks nothing and
    // the Save command stays disabled.
    return image_ != nullptr && image_->changed != 0 && image_->pictureEdit == nullptr ? 1 : 0;
}

int ImageDocumentData::CanClose()
{
    if (IsModified() == 0)
        return 1;
    // Answer 0 saves, 2 keeps the document open, and anything else closes it and lets the changes
    // go.
    switch (AskToSave()) {
    case 0:
        FileSave();
        // FileSave returns no result, so the changed flag is read again: if it is still set, as
        // after a cancelled dialog, the document stays open.
        return IsModified() == 0 ? 1 : 0;
    case 2: return 0;
    default: return 1;
    }
}

// ---- The image window ------------------------------------------------------------------

void ImageDocumentData::RefreshImageWindow()
{
    // The cached window pointer can be out of date, so methods that use it call this first.
    imageWindow_ = GetImageWindow();
    SetCurrentViewCore(viewCore_);
}

void ImageDocumentData::SetViewCore(ImageViewCore* core) { viewCore_ = core; }

int ImageDocumentData::IsWholeImageSelected() const
{
    if (!HasSelectionOutline(image_) || IsSelectionOutlineBuilt(image_) == 0 || image_->currentPlane != 1)
        return 0;
    const ImagePlaneDescriptor& plane = image_->planes[0];
    const ShortRect& selected = plane.selection;
    // Compares sizes only. On a plane of 640 by 480, a selection with left 0, right 640, top 0 and
    // bottom 480 gives 1; one with right 639 gives 0.
    return selected.right - selected.left == plane.width && selected.bottom - selected.top == plane.height ? 1 : 0;
}

// ---- Files -------------------------------------------------------------------------------

void ImageDocumentData::CloseDocument() {}

MediaFile* ImageDocumentData::GetSourceEntry() { return GetMediaEntry(); }

int32_t ImageDocumentData::SetEntryOption(int32_t value)
{
    // Without an entry the given value itself is the answer.
    return mediaEntry_ != nullptr ? mediaEntry_->SetTag(value) : value;
}

void ImageDocumentData::OnPathChanged() {}

void ImageDocumentData::CommitTextBeingTyped() { textlayer::CommitTextEditOfImage(image_); }

void ImageDocumentData::CommitPendingEdits()
{
    // Text still being typed and an unfinished tool action are not yet part of the image; both
    // have to be settled before it is written.
    CommitTextBeingTyped();
    FinishToolHelperOnImage(image_);
}

void ImageDocumentData::FileSave()
{
    RefreshImageWindow();
    if (image_ == nullptr)
        return;
    CommitPendingEdits();
    // Decided before drawing is disabled: FileSaveAs returns from here, and the EnableDrawing
    // below would not be reached.
    if (image_->untitledNumber != 0) {
        FileSaveAs();
        return;
    }
    if (viewCore_ != nullptr)
        viewCore_->DisableDrawing();
    // Filled by GetImageEntryFacts; the && below reads fileType only after that call has
    // succeeded.
    ImageEntryFacts facts;
    constexpr int16_t kPhotoCd = 20;
    constexpr int16_t kConvertedForSave = 203;
    // A picture opened from a journal file that no longer records has
    // changes the journal cannot hold: they go to a picture file the user
    // names, never silently into the journal.
    const JournalOperationRecord* list = journal_ != nullptr ? journal_->GetOperationList() : nullptr;
    const bool unrecordedJournal = mediaEntry_ != nullptr && mediaEntry_->GetKind() == kEntryKindJournal &&
                                   (list == nullptr || !list->IsRecording());
    // A picture read from one page of a file of several pages (DCX, a
    // multi-page TIFF) would replace the whole file with that page: it too
    // goes to a file the user names.
    const bool imageEntry = mediaEntry_ != nullptr && mediaEntry_->GetKind() == kEntryKindImage;
    // Any one of the four conditions asks for a new name. An image entry with 3 pages does so
    // through the last one, even when its type could be written back.
    const bool newName = image_->fileType == kConvertedForSave || unrecordedJournal ||
                         (GetImageEntryFacts(mediaEntry_, &facts) && imageEntry && facts.fileType == kPhotoCd) ||
                         (imageEntry && mediaEntry_->GetPageCount() > 1);
    SaveImageAsDialog(image_, newName ? kSaveWithNewName : kSaveUnderCurrentName, 1, mediaEntry_);
    PrepareWindowPalette(imageWindow_);
    ExecuteImageCommand(imageWindow_, kNoticeWindowActivated);
    if (viewCore_ != nullptr)
        viewCore_->EnableDrawing();
    UpdateAllViews(0);
}

void ImageDocumentData::FileSaveAs()
{
    RefreshImageWindow();
    CommitPendingEdits();
    SaveImageAsDialog(image_, kSaveWithNewName, 1, mediaEntry_);
    PrepareWindowPalette(imageWindow_);
    ExecuteImageCommand(imageWindow_, kNoticeWindowActivated);
    UpdateAllViews(0);
}

void ImageDocumentData::UpdateFileSave(CommandUiState* state) { state->enabled = IsModified() ? 1 : 0; }

void ImageDocumentData::UpdateFileSaveAs(CommandUiState* state) { state->enabled = 1; }

// Builds a second journal document beside journal_, which stays untouched, so a failure costs the
// document nothing. The caller owns the result and either adopts it or deletes it.
JournalDocument* ImageDocumentData::ReloadFromFile(int16_t* status)
{
    int16_t ignored = 0;
    int16_t& result = status != nullptr ? *status : ignored;
    JournalDocument* journal = MakeJournalDocumentForEntry(mediaEntry_, &result);
    if (journal == nullptr)
        return nullptr;
    ImageDescriptorRecord* image = journal->GetImage();
    image->documentData = this;
    image->pictureEdit = nullptr;
    ImageSizeRequest record;
    // Asks for the resolution of the picture now open, or 0 when there is none.
    record.resolution = image_ != nullptr ? image_->xResolution : 0;
    result = journal->LoadImageAndReplay(nullptr, 2, &record);
    // A missing outline is turned into a failure status, so that the one cleanup below serves both
    // cases.
    if (result >= 0 && !AllocateSelectionOutline(image))
        result = kStatusOutOfMemory;
    if (result < 0) {
        delete journal;
        return nullptr;
    }
    // As when the file was opened: the steps the journal's replay took are
    // not the user's to undo.
    DiscardOlderVersions(&image->planes[0]);
    return journal;
}

void ImageDocumentData::RevertToFile()
{
    SetProgressSuppressed(0);
    SetProgressTextById(kRevertProgressText);
    UpdateProgress(kProgressBegin, 0);
    int16_t status = 0;
    // The current journal document stays in place until the new one has loaded completely.
    JournalDocument* journal = ReloadFromFile(&status);
    if (journal == nullptr) {
        // The reader ends the display once it has begun reading; a file
        // that could not even be opened leaves that to this call, and its
        // message. A file the reader could not make sense of is said so
        // too, unless the user has been told or cancelled. The picture
        // keeps its changes.
        UpdateProgress(kProgressEnd, 0);
        const char* path = mediaEntry_ != nullptr ? mediaEntry_->GetPathText() : nullptr;
        // The order matters: the file test runs first and may show its message even when the
        // status says already reported. It accepts a null path, which ends the method at the last
        // condition.
        if (ReportUnopenableFile(path) || status == kStatusAlreadyReported || path == nullptr)
            return;
        if (status == kStatusOutOfMemory)
            ReportErrorCode(status, 0);
        else
            ReportRefusedFile(path);
        return;
    }
    ReleaseJournalDocument();
    journal_ = journal;
    TakeJournalImage(nullptr);
    // The window still points to the image that was freed with the old journal document, so it
    // gets the new one before the layout is computed from it.
    if (imageWindow_ != nullptr)
        imageWindow_->image = image_;
    journal_->GetOperationList()->StopRecording();
    RefreshImageWindow();
    UpdateWindowPixelLayout(imageWindow_);
    image_->changed = 0;
    UpdateAllViews(0);
}

ImageDescriptorRecord* ImageDocumentData::LoadStoredCopy()
{
    JournalDocument* journal = ReloadFromFile();
    if (journal == nullptr)
        return nullptr;
    // The reloaded image goes with its journal document, so the caller gets a duplicate to own. It
    // shows the file as stored, without the changes made since.
    ImageDescriptorRecord* copy = DuplicateImage(journal->GetImage());
    delete journal;
    return copy;
}

// The returned journal document belongs to no document data: its image has no owner link, and the
// caller deletes it.
JournalDocument* ImageDocumentData::OpenEntryAsJournalDocument(MediaFile* entry, int mode,
                                                               const ImageSizeRequest* request)
{
    JournalDocument* journal = MakeJournalDocumentForEntry(entry);
    if (journal == nullptr)
        return nullptr;
    ImageDescriptorRecord* image = journal->GetImage();
    image->documentData = nullptr;
    image->pictureEdit = nullptr;
    if (journal->LoadImageAndReplay(nullptr, mode, request) < 0) {
        delete journal;
        return nullptr;
    }
    // The replayed steps are no changes of the user's, so versions, recording and the changed flag
    // are all reset before the journal is handed out.
    DiscardOlderVersions(&image->planes[0]);
    journal->GetOperationList()->StopRecording();
    image->changed = 0;
    return journal;
}

JournalDocument* ImageDocumentData::ReplayJournalCopy(JournalDocument* journal, const ImageSizeRequest* request)
{
    JournalDocument* clone = journal != nullptr ? journal->Clone() : nullptr;
    if (clone == nullptr)
        return nullptr;
    // Only status 0 will do here; a positive status, which the other loads accept, drops the
    // clone. The journal passed in is not replayed itself.
    if (clone->GetStatus() == 0 && clone->LoadImageAndReplay(nullptr, 2, request) == 0)
        return clone;
    delete clone;
    return nullptr;
}

int16_t ImageDocumentData::SaveAsJournal(MediaFile* entry)
{
    // The undo and redo versions go before anything is written, and so are lost even when the save
    // fails.
    DiscardImageVersions();
    int16_t result = -1;
    // The journal is written beside its target under a temporary name and
    // renamed over the target only once it is whole (vl::platform::
    // ReplacingFile), so that a failed or killed write leaves an older
    // journal of that name as it was; a new journal follows the umask as
    // the pictures do.
    const char* target = entry != nullptr ? entry->GetPathText() : nullptr;
    vl::platform::ReplacingFile file;
    // Tested in this order so that the temporary file is begun only when there is both a target
    // and a journal to write.
    if (target == nullptr || journal_ == nullptr || !file.Begin(target)) {
        ShowString(kStringJournalNotCreated, MB_OK);
    } else {
        const int16_t written = journal_->WriteJournalFile(file.Descriptor(), 1);
        if (written != 0 || !file.Commit()) {
            file.Abandon();
            ShowString(kStringJournalNotWritten, MB_OK);
        } else {
            SetModified(0);
            if (mediaEntry_ != nullptr) {
                mediaEntry_->SetFileName(target);
                // The kind is changed along with the name, because MakeJournalDocumentForEntry
                // chooses the reader by it.
                mediaEntry_->SetKind(kEntryKindJournal);
            }
            result = 1;
        }
    }
    if (image_ != nullptr && image_->pictureEdit != nullptr) {
        image_->untitledNumber = static_cast<int16_t>(g_titleCounter);
    } else if (MediaFile* source = GetSourceEntry()) {
        FilePath path;
        SetFilePath(source->GetPath(path));
        OnPathChanged();
    }
    return result;
}

// Makes the file just saved the document's own. The entry passed in only lends its path; the
// document creates and keeps a separate one.
void ImageDocumentData::AdoptSavedFile(MediaFile* entry, int16_t fileType, int32_t formatOptions)
{
    DiscardImageVersions();
    if (image_ != nullptr && image_->pictureEdit != nullptr) {
        image_->untitledNumber = static_cast<int16_t>(g_titleCounter);
        return;
    }
    MediaFile* adopted = NewImageEntry(entry != nullptr ? entry->GetPathText() : "");
    // Checks that the file can be read as a picture before the old entry is given up; if not, the
    // document keeps its entry and path.
    if (adopted == nullptr || !GetImageEntryFacts(adopted, nullptr)) {
        delete adopted;
        return;
    }
    SetImageEntryFileType(adopted, fileType, formatOptions);
    adopted->SetKind(kEntryKindImage);
    SetMediaEntry(adopted);
    // Set after SetMediaEntry, so the entry already counts as owned by a live document and the
    // slot will not delete it later.
    SetPendingOpenEntry(adopted);

    // A waiting journal document replaces the current one together with its image; its slot is
    // emptied because this document now owns it.
    if (g_pendingJournal != nullptr) {
        ReleaseJournalDocument();
        journal_ = g_pendingJournal;
        g_pendingJournal = nullptr;
        TakeJournalImage(nullptr);
    }
    if (journal_ != nullptr) {
        journal_->ReadEntryInfo(mediaEntry_);
        // The saved file holds every change the journal lists: replayed on
        // it (a page keeps its pictures by their journals) they would be
        // applied twice.
        if (JournalOperationRecord* list = journal_->GetOperationList())
            list->ClearOperations();
    }

    // Has to follow the possible change of image above, since the flag lives in the image.
    SetModified(0);
    FilePath path;
    SetFilePath(mediaEntry_->GetPath(path));
    OnPathChanged();

    RefreshImageWindow();
    if (imageWindow_ != nullptr) {
        // The earlier image may have been freed with its journal document, so the window is
        // pointed at the current one before its layout is updated.
        imageWindow_->image = image_;
        UpdateWindowPixelLayout(imageWindow_);
    }
    UpdateAllViews(0);
    // Looked up again because the views have run in between; the immediate repaint goes to the
    // window the document has now.
    RefreshImageWindow();
    if (imageWindow_ != nullptr && imageWindow_->window != nullptr)
        ::UpdateWindow(imageWindow_->window);
}

void ImageDocumentData::DiscardImageVersions()
{
    if (image_ == nullptr)
        return;
    // Clears both directions, undo and redo, for the first plane.
    DiscardOlderVersions(&image_->planes[0]);
    DiscardNewerVersions(&image_->planes[0]);
}

// ---- Commands ---------------------------------------------------------------------------

void ImageDocumentData::RunCommandInEditDialog(UINT id)
{
    // The file is asked for only when no example has been set; later calls go on with the one
    // already chosen.
    if (id == kCommandFromExamplePicture && GetExampleImage() == nullptr) {
        // The open dialog starts in the folder the last example came from,
        // for this one call.
        char saved[MAX_PATH] = {};
        ::GetCurrentDirectory(sizeof saved, saved);
        ApplicationFolderSettings& folders = GetApplicationFolderSettings();
        if (folders.exampleFolder[0] != '\0')
            ::SetCurrentDirectory(folders.exampleFolder);
        MediaFile* chosen = ChooseImageFile();
        ::SetCurrentDirectory(saved);
        if (chosen == nullptr)
            return;
        SetExampleImage(chosen);
        FilePath path(chosen->GetPathText());
        std::strncpy(folders.exampleFolder, path.GetFolder(1), sizeof folders.exampleFolder - 1);
        // strncpy writes no terminating zero when the folder name fills the space, so it is set by
        // hand.
        folders.exampleFolder[sizeof folders.exampleFolder - 1] = '\0';
    }
    RefreshImageWindow();
    RunFixByExamplePage(image_, static_cast<int>(id));
    UpdateAllViews(0);
    SetModified(1);
}

// ---- Undo data ---------------------------------------------------------------------------

const BYTE* ImageDocumentData::GetUndoData(uint16_t* length) const
{
    // The buffer stays the document's; the caller only reads it.
    if (length != nullptr)
        *length = undoDataLength_;
    return undoData_;
}

void ImageDocumentData::SetUndoData(BYTE* data, uint16_t length)
{
    // Takes over the buffer, which must come from new[]. Passing the present pointer with another
    // length keeps the buffer. A length of 0 means that there is nothing to delete.
    if (undoData_ != data && undoDataLength_ != 0)
        delete[] undoData_;
    undoData_ = data;
    undoDataLength_ = length;
}

// The undo store reaches these three through the table from InstallImageDocumentOwnerCalls; this
// implementation has nothing to do at those moments.
void ImageDocumentData::OnBeforeUndo(const BYTE*, uint16_t) {}
void ImageDocumentData::OnAfterRedo(const BYTE*, uint16_t) {}
void ImageDocumentData::OnVersionPurged(const BYTE*, uint16_t) {}

bool IsLiveImageDocumentData(const void* owner)
{
    // Compares addresses without dereferencing the owner, so the pointer of a destroyed document
    // may be asked about; null gives false.
    return owner != nullptr && std::any_of(g_liveDocuments.begin(), g_liveDocuments.end(),
                                           [owner](const ImageDocumentData* d) { return d == owner; });
}

int ImageDocumentData::CanUpdateFromSource() { return 0; }

void ImageDocumentData::UpdateFromSource() {}
