#include "imagedoc/JournalDocument.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/ImagingAppServices.h"
#include "formats/ImageEntry.h"
#include "imagedoc/FileFormatCalls.h"
#include "imagedoc/JournalOperationRecord.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "services/Status.h"
#include "tools/SelectionOutline.h"

JournalDocument::JournalDocument() : JournalDocument(NoImage{})
{
    image_ = AllocateImageDescriptor();
    if (list_ != nullptr)
        list_->AttachImage(image_);
}

JournalDocument::JournalDocument(NoImage) { list_ = new (std::nothrow) JournalOperationRecord; }

JournalDocument::~JournalDocument()
{
    delete list_;
    list_ = nullptr;
    if (image_ != nullptr) {
        if (pixelsLoaded_)
            FreeLoadedPixels();
        FreeSelectionOutline(image_);
        FreeImageDescriptor(image_);
        image_ = nullptr;
    }
    if (savedTextBlock_ != nullptr)
        GlobalFree(savedTextBlock_);
}

void JournalDocument::FreeLoadedPixels()
{
    ImageDescriptorRecord* image = image_;
    if (image->sourceKept && image->sourcePlane.tmmImage > 0)
        FreeImagePixels(&image->sourcePlane, 1, image->sourceSerial);
    image->sourceKept = 0;
    // A floating selection has pixels of its own besides the base plane's.
    if (image->planes[1].tmmImage > 0)
        FreeImagePixels(&image->planes[1], 1, image->serial);
    FreeImagePixels(&image->planes[0], 0, image->serial);
    pixelsLoaded_ = 0;
}

JournalDocument* JournalDocument::ConstructFromEntry(MediaFile* entry)
{
    auto* document = new (std::nothrow) JournalDocument;
    if (document == nullptr)
        return nullptr;
    if (document->image_ != nullptr && document->list_ != nullptr && entry != nullptr &&
        document->ReadEntryInfo(entry))
        document->status_ = 0;
    return document;
}

JournalDocument* JournalDocument::ConstructFromJournalFile(MediaFile*)
{
    return new (std::nothrow) JournalDocument;
}

JournalDocument* JournalDocument::ConstructFromImage(ImageDescriptorRecord* image, bool clone)
{
    auto* document = new (std::nothrow) JournalDocument(NoImage{});
    if (document == nullptr)
        return nullptr;
    ImageDescriptorRecord* own = clone ? DuplicateImage(image) : image;
    if (own == nullptr || document->list_ == nullptr) {
        if (clone)
            FreeImage(own);
        return document;
    }
    document->image_ = own;
    document->list_->AttachImage(own);
    document->pixelsLoaded_ = 1;
    document->madeFromImage_ = 1;
    document->status_ = 0;
    return document;
}

JournalDocument* JournalDocument::Clone() const { return nullptr; }

int JournalDocument::ReadEntryInfo(MediaFile* entry)
{
    if (entry == nullptr || !entry->OpenFile(kEntryOpenRead))
        return 0;
    CFileStream& stream = entry->GetFileStream();
    JournalSourceInfo info;
    std::strncpy(info.path, entry->GetPathText(), sizeof info.path - 1);
    const LONG size = stream.GetEndPosition();
    info.size = size > 0 ? static_cast<uint32_t>(size) : 0;
    info.lastWriteTime = static_cast<uint32_t>(stream.GetModifiedTime());
    if (ImageEntry* image = entry->AsImageEntry()) {
        info.fileType = image->GetFileType();
        info.fileOptions = image->GetFileOptions();
    }
    entry->CloseFile();
    source_ = info;
    return 1;
}

int16_t JournalDocument::WriteJournalFile(HFILE, int) { return -3; }

int16_t JournalDocument::LoadImageAndReplay(const ShortRect* area, int resolutionKind,
                                            const ImageSizeRequest* request)
{
    if (image_ == nullptr || list_ == nullptr)
        return -1;
    if (madeFromImage_)
        return pixelsLoaded_ && AllocateSelectionOutline(image_) ? 0 : -1;

    // The recorded source, relocated when the application knows a new place
    // for it; it must still open.
    std::unique_ptr<MediaFile> made(NewImageEntry(source_.path));
    if (made == nullptr || made->AsImageEntry() == nullptr)
        return -1;
    ImageEntry& entry = *made->AsImageEntry();
    entry.SetFileType(source_.fileType);
    entry.SetFileOptions(source_.fileOptions);
    bool available = false;
    FilePath path(source_.path);
    if (ImagingAppServices* services = GetAppServices(); services != nullptr &&
                                                         services->LocateLowResolutionImage(&path)) {
        entry.SetPath(path);
        if (ReadEntryInfo(&entry))
            std::strncpy(source_.path, path.GetPath() != nullptr ? path.GetPath() : "", sizeof source_.path - 1);
        available = true;
    }
    if (entry.OpenFile(kEntryOpenRead)) {
        entry.CloseFile();
        available = true;
    }
    if (!available)
        return kStatusAlreadyReported;

    if (pixelsLoaded_) {
        FreeLoadedPixels();
        FreeSelectionOutline(image_);
    }
    list_->StopRecording();
    const int16_t status = entry.OpenIntoImage(image_, area, resolutionKind, request);
    if (status < 0)
        return status;
    if (!AllocateSelectionOutline(image_)) {
        ReportErrorCode(kStatusOutOfMemory, 0);
        FreeImagePixels(&image_->planes[0], 0, image_->serial);
        return kStatusAlreadyReported;
    }
    // The list holds no operations to replay; the outline was only needed
    // for the replay.
    FreeSelectionOutline(image_);
    pixelsLoaded_ = 1;
    return 0;
}
