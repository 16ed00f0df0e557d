// What the file layer asks of the image documents when it saves: the
// document of an image takes the file written for it, saves itself as a
// journal file, and opens a picture or journal of a batch on its own. The
// image documents install these (InstallImageDocumentCalls); until they do,
// no image has a document and nothing is loaded.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class JournalDocument;
class MediaFile;
struct ImageDescriptorRecord;
struct ImageSizeRequest;
struct ImageWindowRecord;

// The name of a new image, with its title number (a string of the resource
// library).
constexpr UINT kStringUntitledImage = 8500;

struct ImageDocumentCalls {
    // 1 when the image belongs to a live image document.
    int (*hasDocument)(const ImageDescriptorRecord* image) = nullptr;
    // The image's document takes the written file's entry as its own (the
    // caller keeps the entry it passes).
    void (*adoptSavedFile)(ImageDescriptorRecord* image, MediaFile* entry, int16_t fileType,
                           int32_t formatOptions) = nullptr;
    // Saves the image's document as the journal file of the entry; above 0
    // on success.
    int16_t (*saveAsJournal)(ImageDescriptorRecord* image, MediaFile* journalEntry) = nullptr;
    // Opens the picture or journal of the entry on its own (no document, no
    // window) with its operations replayed, at the size asked: the journal
    // document holding it, with *image its image; null when it cannot be
    // loaded. Released with releaseLoaded.
    JournalDocument* (*loadEntry)(MediaFile* entry, const ImageSizeRequest* request,
                                  ImageDescriptorRecord** image) = nullptr;
    void (*releaseLoaded)(JournalDocument* loaded) = nullptr;
    // Redraws every view of the document owning the image.
    void (*updateAllViews)(ImageDescriptorRecord* image) = nullptr;
};
void SetImageDocumentCalls(const ImageDocumentCalls* calls);
const ImageDocumentCalls& GetImageDocumentCalls();

// The calls through the table, answering as if no document existed while
// none is installed.
int ImageHasDocument(const ImageDescriptorRecord* image);
// Asks the document that owns the window's image to redraw every view of
// it; nothing when the image has no owner. Called after a change of the
// image's pixels, zoom or layout.
void UpdateAllImageViews(ImageWindowRecord* window);
