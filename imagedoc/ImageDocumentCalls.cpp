/*
 * Connects the layers beneath to the image documents by handing them tables of function pointers
 * and replay handlers. A call from below arrives with an image or an untyped owner pointer, is
 * turned back into an ImageDocumentData and is forwarded to the matching method. Loading an entry
 * works without a document and passes the journal document to the caller, who gives it back
 * through the same table. Both tables have static storage, so the installed pointers stay valid
 * and installing them again changes nothing.
 */
#include "imagedoc/ImageDocumentCalls.h"

#include "imagedoc/EngineClipboard.h"
#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/SelectionCommands.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/ImageDocumentCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/UndoStore.h"
#include "tools/FloatingLayer.h"

namespace {

// The owner pointer is looked up by address among the live documents before it is cast, so one
// left over from a destroyed document gives null and is not dereferenced.
ImageDocumentData* DocumentOf(const ImageDescriptorRecord* image)
{
    void* owner = image != nullptr ? image->documentData : nullptr;
    return owner != nullptr && IsLiveImageDocumentData(owner) ? static_cast<ImageDocumentData*>(owner) : nullptr;
}

// Writes *image only on success. The image belongs to the returned journal document and goes when
// that is deleted, so the caller must keep the journal as long as it uses the image.
JournalDocument* LoadEntry(MediaFile* entry, const ImageSizeRequest* request, ImageDescriptorRecord** image)
{
    JournalDocument* journal = MakeJournalDocumentForEntry(entry);
    ImageDescriptorRecord* loaded = journal != nullptr ? journal->GetImage() : nullptr;
    if (loaded != nullptr) {
        // Loaded on its own: no document, no picture frame.
        loaded->documentData = nullptr;
        loaded->pictureEdit = nullptr;
        if (journal->LoadImageAndReplay(nullptr, 2, request) >= 0) {
            *image = loaded;
            return journal;
        }
    }
    delete journal;
    return nullptr;
}

// The save entries do nothing for an image without a live document. The last entry casts
// documentData unchecked, so it needs an image that a document has adopted.
const ImageDocumentCalls kDocumentCalls{
    [](const ImageDescriptorRecord* image) { return DocumentOf(image) != nullptr ? 1 : 0; },
    [](ImageDescriptorRecord* image, MediaFile* entry, int16_t fileType, int32_t formatOptions) {
        if (ImageDocumentData* document = DocumentOf(image))
            document->AdoptSavedFile(entry, fileType, formatOptions);
    },
    [](ImageDescriptorRecord* image, MediaFile* journalEntry) -> int16_t {
        ImageDocumentData* document = DocumentOf(image);
        // 0 says that no document took the call; SaveAsJournal itself answers 1 or -1.
        return document != nullptr ? document->SaveAsJournal(journalEntry) : int16_t{0};
    },
    LoadEntry,
    [](JournalDocument* loaded) { delete loaded; },
    [](ImageDescriptorRecord* image) {
        // The owner is the document data that adopted the image (it stores
        // itself there).
        static_cast<ImageDocumentData*>(image->documentData)->UpdateAllViews(0);
    },
};

// The replay adapters share the handler signature and drop the arguments their record functions do
// not take.
int16_t ReplaySelectionItem(ImageDescriptorRecord* image, uint16_t target, uint16_t, uint16_t operation, uint16_t,
                            const uint8_t* payload)
{
    return ReplaySelectionRecord(image, target, operation, payload);
}

int16_t ReplayFloatImageItem(ImageDescriptorRecord* image, uint16_t target, uint16_t, uint16_t operation, uint16_t,
                             const uint8_t* payload)
{
    return ReplayFloatImageRecord(image, target, operation, payload);
}

int16_t ReplayClipboardItem(ImageDescriptorRecord* image, uint16_t target, uint16_t, uint16_t operation, uint16_t,
                            const uint8_t*)
{
    return ReplayClipboardRecord(image, target, operation);
}

} // namespace

void InstallImageDocumentOwnerCalls()
{
    // Static because its address is handed over and must outlast this call. The casts rely on
    // owners being stored as ImageDocumentData pointers.
    static const UndoOwnerCalls kUndoOwner{
        IsLiveImageDocumentData,
        [](const void* owner, uint16_t* length) {
            return static_cast<const ImageDocumentData*>(owner)->GetUndoData(length);
        },
        [](void* owner, BYTE* data, uint16_t length) {
            static_cast<ImageDocumentData*>(owner)->SetUndoData(data, length);
        },
        [](void* owner, const BYTE* data, uint16_t length) {
            static_cast<ImageDocumentData*>(owner)->OnBeforeUndo(data, length);
        },
        [](void* owner, const BYTE* data, uint16_t length) {
            static_cast<ImageDocumentData*>(owner)->OnAfterRedo(data, length);
        },
        [](void* owner, const BYTE* data, uint16_t length) {
            static_cast<ImageDocumentData*>(owner)->OnVersionPurged(data, length);
        },
    };
    SetUndoOwnerCalls(&kUndoOwner);
    SetImageDocumentCalls(&kDocumentCalls);
}

void InstallImageDocumentCalls()
{
    // Also run by each document's constructor; repeating it just sets the same two tables again.
    InstallImageDocumentOwnerCalls();
    SetBuiltInImageCommandRunner(RunImageCommand);
    SetJournalReplayHandler(kJournalSelection, ReplaySelectionItem);
    SetJournalReplayHandler(kJournalFloatImage, ReplayFloatImageItem);
    SetJournalReplayHandler(kJournalClipboard, ReplayClipboardItem);
    InstallFloatingLayer();
}
