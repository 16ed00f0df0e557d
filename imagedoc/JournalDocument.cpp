#include "imagedoc/JournalDocument.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/ImagingAppServices.h"
#include "formats/ImageEntry.h"
#include "imagedoc/FileFormatCalls.h"
#include "acquire/PhotoCdReader.h"
#include "imagedoc/JournalOperationRecord.h"
#include "imagedoc/JournalSourceBlock.h"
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
    ImageDescriptorRecord* own = clone ? CloneImageRecord(image) : image;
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

JournalDocument* JournalDocument::Clone() const
{
    auto* copy = new (std::nothrow) JournalDocument(NoImage{});
    if (copy == nullptr)
        return nullptr;
    copy->source_ = source_;
    copy->majorVersion_ = majorVersion_;
    copy->minorVersion_ = minorVersion_;
    copy->referenceWidth_ = referenceWidth_;
    copy->referenceHeight_ = referenceHeight_;
    copy->recordedWidth_ = recordedWidth_;
    copy->recordedHeight_ = recordedHeight_;
    delete copy->list_;
    copy->list_ = list_ != nullptr ? list_->CopyOperations() : nullptr;
    copy->image_ = pixelsLoaded_ && image_ != nullptr ? CloneImageRecord(image_) : AllocateImageDescriptor();
    if (copy->list_ == nullptr || copy->image_ == nullptr)
        return copy;
    copy->list_->AttachImage(copy->image_);
    copy->pixelsLoaded_ = pixelsLoaded_;
    if (image_ != nullptr && image_->textLayer != nullptr) {
        const size_t bytes = GlobalSize(image_->textLayer);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        const void* from = GlobalLock(image_->textLayer);
        void* to = block != nullptr ? GlobalLock(block) : nullptr;
        if (from != nullptr && to != nullptr)
            std::memcpy(to, from, bytes);
        if (to != nullptr)
            GlobalUnlock(block);
        if (from != nullptr)
            GlobalUnlock(image_->textLayer);
        if (to == nullptr || from == nullptr) {
            if (block != nullptr)
                GlobalFree(block);
            return copy;
        }
        copy->savedTextBlock_ = block;
    }
    copy->status_ = 0;
    return copy;
}

ImageDescriptorRecord* JournalDocument::CloneImageRecord(const ImageDescriptorRecord* image)
{
    ImageDescriptorRecord* copy = DuplicateImage(image);
    if (copy == nullptr)
        return nullptr;
    // The copy belongs to nobody yet: no document, no journal, no window.
    copy->documentData = nullptr;
    copy->journal = nullptr;
    copy->documentRef = 0;
    copy->textWindowRef = 0;
    copy->outline = nullptr;
    return copy;
}

void JournalDocument::GetSourceBlock(uint8_t block[kJournalSourceBlockSize]) const
{
    StoreJournalSourceBlock(source_, block);
}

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
    // A Photo CD picture is known by the disc it lies on.
    char identity[13] = {};
    if (info.fileType == kFileTypePhotoCd && ReadPhotoCdDiscId(info.path, identity) == 0)
        std::memcpy(info.discIdentity, identity, sizeof info.discIdentity);
    info.extraDataFlag = 0;
    source_ = info;
    return 1;
}

int JournalDocument::VerifySourceFile(MediaFile* entry)
{
    if (entry == nullptr)
        return 0;
    int relocated = 0;
    FilePath path(entry->GetPathText());
    if (ImagingAppServices* services = GetAppServices(); services != nullptr &&
                                                         services->LocateLowResolutionImage(&path)) {
        entry->SetPath(path);
        ReadEntryInfo(entry);
        std::strncpy(source_.path, path.GetPath() != nullptr ? path.GetPath() : "", sizeof source_.path - 1);
        relocated = 1;
    }
    const ImageEntry* image = entry->AsImageEntry();
    const bool photoCd = image != nullptr && image->GetFileType() == kFileTypePhotoCd;
    static const uint8_t kNoIdentity[12] = {};
    const bool recordedDisc = std::memcmp(source_.discIdentity, kNoIdentity, sizeof kNoIdentity) != 0;
    auto onRecordedDisc = [&] {
        char identity[13] = {};
        return ReadPhotoCdDiscId(entry->GetPathText(), identity) == 0 &&
               std::memcmp(identity, source_.discIdentity, sizeof source_.discIdentity) == 0;
    };
    if (photoCd && recordedDisc) {
        // Asking for the disc is left to the Photo CD support; without it
        // only a relocated file is available.
        return onRecordedDisc() ? 1 : relocated;
    }
    if (entry->OpenFile(kEntryOpenRead)) {
        entry->CloseFile();
        if (!photoCd || onRecordedDisc())
            return 1;
    }
    return relocated;
}

int16_t JournalDocument::WriteJournalFile(HFILE, int) { return -3; }

int16_t JournalDocument::LoadImageAndReplay(const ShortRect* area, int resolutionKind,
                                            const ImageSizeRequest* request)
{
    if (image_ == nullptr || list_ == nullptr)
        return -1;
    if (madeFromImage_)
        return pixelsLoaded_ && AllocateSelectionOutline(image_) ? 0 : -1;

    std::unique_ptr<MediaFile> made(NewImageEntry(source_.path));
    if (made == nullptr || made->AsImageEntry() == nullptr)
        return -1;
    ImageEntry& entry = *made->AsImageEntry();
    entry.SetFileType(source_.fileType);
    entry.SetFileOptions(source_.fileOptions);
    if (!VerifySourceFile(&entry))
        return kStatusAlreadyReported;
    // Recorded operations replay on the image at its full size.
    if (request != nullptr && list_->GetCount() > 0)
        request = nullptr;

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
    referenceWidth_ = image_->width;
    referenceHeight_ = image_->height;
    // The list holds no operations to replay; the outline was only needed
    // for the replay.
    FreeSelectionOutline(image_);
    recordedWidth_ = image_->width;
    recordedHeight_ = image_->height;
    pixelsLoaded_ = 1;
    return 0;
}
