/*
 * Rebuilds an edited picture from its source file and a list of recorded operations, and reads and
 * writes the journal file that keeps both. The Construct calls make a document from an entry, a
 * journal file, an open handle or an existing image, and status_ becomes 0 when that worked.
 * LoadImageAndReplay then finds the source, reads it into image_ and runs list_ over it. The list
 * works on the image given to AttachImage, so a replaced list or image has to be attached again.
 * pixelsLoaded_ says whether image_ holds pixels that must be freed before the record. Reading and
 * writing share one order: header, thumbnail, operations, text objects.
 */
#include "imagedoc/JournalDocument.h"
#include "model/FileTypeCodes.h"
#include "model/ImageRecordClone.h"
#include "model/MediaFile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalFileHeader.h"
#include "imagedoc/JournalSourceBlock.h"
#include "imagedoc/SelectionCommands.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileFormatCalls.h"
#include "model/ImagingAppServices.h"
#include "model/JournalOperationRecord.h"
#include "model/PhotoCdReader.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "operations/panels/PreviewPixels.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "platform/win/Resources.h"
#include "services/ByteOrder.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "services/Limits.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// Asks for the Photo CD disc a journal's source lies on; %s takes the
// disc's identity.
constexpr UINT kStringInsertPhotoCdDisc = 16003;

// Picks plane 1 for the one type that keeps its base there and plane 0 otherwise. The result
// refers into the record itself, so it must not be used after the record is freed.
ImagePlaneDescriptor& BasePlaneOf(ImageDescriptorRecord* image)
{
    return image->type == kImageTypeRgbPlane2 ? image->planes[1] : image->planes[0];
}

// A 1-bit thumbnail keeps its depth in the file: the preview's bytes (0 or
// 255) are packed to bits, a set bit for every byte that is not 0.
void PackBits(const uint8_t* bytes, int width, int height, uint8_t* out)
{
    // Rows are rounded up to whole bytes: 9 pixels take (9 + 7) / 8 = 2 bytes. The input rows have
    // no padding, one byte for each pixel.
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        uint8_t* to = out + static_cast<size_t>(y) * rowBytes;
        // The row is cleared first because the loop only sets bits; the unused bits at the end of
        // a row stay 0 too. The leftmost pixel is the highest bit: x = 10 goes to byte 1 with mask
        // 0x80 >> 2 = 0x20.
        std::memset(to, 0, static_cast<size_t>(rowBytes));
        for (int x = 0; x < width; ++x)
            if (bytes[static_cast<size_t>(y) * width + x] != 0)
                to[x >> 3] = static_cast<uint8_t>(to[x >> 3] | (0x80 >> (x & 7)));
    }
}

} // namespace

// Adds an empty image record to what the other constructor sets up. Either allocation may fail and
// leave a null pointer, which the Construct calls check before they read anything.
JournalDocument::JournalDocument() : JournalDocument(NoImage{})
{
    image_ = AllocateImageDescriptor();
    if (list_ != nullptr)
        list_->AttachImage(image_);
}

// Sets the tags and an empty operation list but allocates no image. ConstructFromImage and Clone
// start here because they put in an image of their own, which would otherwise overwrite and lose
// the allocated one.
JournalDocument::JournalDocument(NoImage)
{
    std::memcpy(tag_, kJournalTag, sizeof kJournalTag);
    std::memcpy(label_, kJournalTag, sizeof kJournalTag);
    list_ = new (std::nothrow) JournalOperationRecord;
}

// Pixels and outline go before the image record, since freeing them reads the planes and serials
// in it. Pixels are freed only while pixelsLoaded_ is set, so code that gives image_ pixels must
// set that flag or free them itself.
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

// Frees the kept source, the floating selection and the base plane, then clears pixelsLoaded_ so
// that they are not freed twice. The record and its selection outline stay; image_ must not be
// null.
void JournalDocument::FreeLoadedPixels()
{
    ImageDescriptorRecord* image = image_;
    // The kept source was stored under a serial of its own, so it is freed with sourceSerial and
    // not with the serial of the image.
    if (image->sourceKept && image->sourcePlane.tmmImage > 0)
        FreeImagePixels(&image->sourcePlane, 1, image->sourceSerial);
    image->sourceKept = 0;
    // A floating selection has pixels of its own besides the base plane's.
    if (image->planes[1].tmmImage > 0)
        FreeImagePixels(&image->planes[1], 1, image->serial);
    FreeImagePixels(&image->planes[0], 0, image->serial);
    pixelsLoaded_ = 0;
}

// Null comes back only when the document object itself cannot be allocated. With a missing part or
// an entry that does not open, the caller still gets a document to delete, whose status_ was not
// set to 0. No pixels are read here.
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

// Opens and closes the entry itself. After a successful open, status_ is the result of
// ReadJournalFile, so a damaged journal still yields a document, with a negative or list status in
// it.
JournalDocument* JournalDocument::ConstructFromJournalFile(MediaFile* entry)
{
    auto* document = new (std::nothrow) JournalDocument;
    if (document == nullptr)
        return nullptr;
    if (document->image_ == nullptr || document->list_ == nullptr || entry == nullptr ||
        !entry->OpenFile(kEntryOpenRead))
        return document;
    document->status_ = document->ReadJournalFile(entry->GetFileHandle());
    entry->CloseFile();
    return document;
}

// Reads from where the handle stands and leaves it open for the caller. ReadThumbnailPixels later
// counts from the start of the file, so the journal has to begin there.
JournalDocument* JournalDocument::ConstructFromFileHandle(HFILE file)
{
    auto* document = new (std::nothrow) JournalDocument;
    if (document == nullptr)
        return nullptr;
    if (document->image_ != nullptr && document->list_ != nullptr && file != HFILE_ERROR)
        document->status_ = document->ReadJournalFile(file);
    return document;
}

// Without clone, the document takes over the caller's image on success and its destructor frees
// it. On failure the caller's image is left alone and remains the caller's; only a clone made here
// is freed.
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
    // The first flag hands the pixels to the destructor; the second makes LoadImageAndReplay skip
    // the source file, as there is none to read.
    document->pixelsLoaded_ = 1;
    document->madeFromImage_ = 1;
    document->status_ = 0;
    return document;
}

// Copies the source facts, sizes, operations, pixels if loaded, and text objects. status_ is set
// to 0 as the last step, so an early return hands back an incomplete copy that the caller can tell
// by its status and must still delete.
JournalDocument* JournalDocument::Clone() const
{
    auto* copy = new (std::nothrow) JournalDocument(NoImage{});
    if (copy == nullptr)
        return nullptr;
    copy->source_ = source_;
    copy->sourcePath_ = sourcePath_;
    copy->majorVersion_ = majorVersion_;
    copy->minorVersion_ = minorVersion_;
    copy->referenceWidth_ = referenceWidth_;
    copy->referenceHeight_ = referenceHeight_;
    copy->recordedWidth_ = recordedWidth_;
    copy->recordedHeight_ = recordedHeight_;
    // The constructor's empty list is dropped first, or it would be lost when the pointer is
    // replaced by the copied operations.
    delete copy->list_;
    copy->list_ = list_ != nullptr ? list_->CopyOperations() : nullptr;
    // A document whose pixels are not loaded gives its copy an empty record; the copy then has to
    // load the source itself.
    copy->image_ = pixelsLoaded_ && image_ != nullptr ? CloneImageRecord(image_) : AllocateImageDescriptor();
    if (copy->list_ == nullptr || copy->image_ == nullptr)
        return copy;
    copy->list_->AttachImage(copy->image_);
    copy->pixelsLoaded_ = pixelsLoaded_;
    // The text layer is copied byte for byte into savedTextBlock_, the place from which
    // LoadImageAndReplay puts text objects into a freshly loaded image.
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
    // The leading :: is needed: without it the name would find this member again and the call
    // would never end.
    return ::CloneImageRecord(image);
}

void JournalDocument::GetSourceBlock(uint8_t block[kJournalSourceBlockSize]) const
{
    StoreJournalSourceBlock(source_, block);
}

// Collects the facts in a local record and assigns source_ only at the end, so an entry that does
// not open returns 0 and leaves the recorded source as it was.
int JournalDocument::ReadEntryInfo(MediaFile* entry)
{
    if (entry == nullptr || !entry->OpenFile(kEntryOpenRead))
        return 0;
    CFileStream& stream = entry->GetFileStream();
    JournalSourceInfo info;
    std::strncpy(info.path, entry->GetPathText(), sizeof info.path - 1);
    const LONG size = stream.GetEndPosition();
    info.size = size > 0 ? static_cast<uint32_t>(size) : 0;
    // The journal keeps the time in 32 unsigned bits: a file written
    // before 1970 is kept as 1970.
    const time_t written = stream.GetModifiedTime();
    info.lastWriteTime = written > 0 ? static_cast<uint32_t>(written) : 0;
    if (ImageEntryFacts facts; GetImageEntryFacts(entry, &facts)) {
        info.fileType = facts.fileType;
        info.fileOptions = facts.fileOptions;
    }
    entry->CloseFile();
    // A Photo CD picture is known by the disc it lies on.
    char identity[13] = {};
    // ReadPhotoCdDiscId returns 0 on success. On failure the identity is not copied, and the
    // picture is then known by its file alone.
    if (info.fileType == kFileTypePhotoCd && ReadPhotoCdDiscId(info.path, identity) == 0)
        std::memcpy(info.discIdentity, identity, sizeof info.discIdentity);
    info.extraDataFlag = 0;
    source_ = info;
    sourcePath_ = entry->GetPathText();
    sourcePage_ = entry->GetSelectedPage();
    return 1;
}

// Finds the file the journal's operations start from and points the entry at it. The path may
// first be replaced by the application's own lookup; after that a Photo CD picture is matched by
// its disc, and other files by whether they open. The user may be prompted on the way, which the
// caller detects through UserToldCount.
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
        // Set again after ReadEntryInfo, which changes nothing when the new file does not open;
        // this way the new path is recorded in both places in either case.
        sourcePath_ = path.GetPath() != nullptr ? path.GetPath() : "";
        std::strncpy(source_.path, sourcePath_.c_str(), sizeof source_.path - 1);
        source_.path[sizeof source_.path - 1] = '\0';
        relocated = 1;
    }
    ImageEntryFacts facts;
    const bool photoCd = GetImageEntryFacts(entry, &facts) && facts.fileType == kFileTypePhotoCd;
    static const uint8_t kNoIdentity[12] = {};
    const bool recordedDisc = std::memcmp(source_.discIdentity, kNoIdentity, sizeof kNoIdentity) != 0;
    auto onRecordedDisc = [&] {
        char identity[13] = {};
        return ReadPhotoCdDiscId(entry->GetPathText(), identity) == 0 &&
               std::memcmp(identity, source_.discIdentity, sizeof source_.discIdentity) == 0;
    };
    if (photoCd && recordedDisc) {
        // One byte longer than the stored identity and zero filled, so that the text is terminated
        // when it is put into the message.
        char identity[13] = {};
        std::memcpy(identity, source_.discIdentity, sizeof source_.discIdentity);
        // Each round looks for the recorded disc, then lets the user choose one, then asks for it.
        // OK starts another round, for a disc inserted meanwhile; Cancel is the way out without a
        // disc.
        for (;;) {
            if (onRecordedDisc())
                return 1;
            std::string chosen = entry->GetPathText();
            if (ChoosePhotoCdDisc(identity, &chosen)) {
                entry->SetPath(FilePath(chosen.c_str()));
                return 1;
            }
            char format[256] = {};
            char text[320] = {};
            ::LoadString(AfxGetResourceHandle(), kStringInsertPhotoCdDisc, format, sizeof format);
            std::snprintf(text, sizeof text, format, identity);
            if (AfxMessageBox(text, MB_OKCANCEL, 0) == IDCANCEL)
                return relocated;
        }
    }
    // Opened and closed at once: this only tests that the file can be read. LoadImageAndReplay
    // opens it again for the pixels.
    if (entry->OpenFile(kEntryOpenRead)) {
        entry->CloseFile();
        // A Photo CD picture that was not on a disc when it was opened has
        // no disc to be known by: its file is enough.
        if (!photoCd || !recordedDisc || onRecordedDisc())
            return 1;
    }
    return relocated;
}

void JournalDocument::GetThumbnailInfo(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth) const
{
    if (width != nullptr)
        *width = thumbnailWidth_;
    if (rowBytes != nullptr)
        *rowBytes = thumbnailRowBytes_;
    if (height != nullptr)
        *height = thumbnailHeight_;
    if (depth != nullptr)
        *depth = thumbnailDepth_;
}

// The buffer must hold row bytes times height, as GetThumbnailInfo gives them. With no thumbnail
// the size is 0, nothing is read, and 0 is returned even for a null buffer.
int16_t JournalDocument::ReadThumbnailPixels(void* buffer, HFILE file) const
{
    const uint32_t bytes = static_cast<uint32_t>(thumbnailRowBytes_) * static_cast<uint32_t>(thumbnailHeight_);
    // The thumbnail follows the header of the layout the file was read in.
    if (SeekFile64(file, headerLength_, FILE_BEGIN) != headerLength_)
        return -2;
    return bytes == 0 || (buffer != nullptr && ReadExact(file, buffer, bytes)) ? 0 : -2;
}

// Gives the sides as fractions of the source's sides, scaled by kJournalFullScale: a picture 500
// wide from a source 1000 wide gives half the full scale. Loaded pixels count with their present
// size, otherwise the recorded size is used. A reference of 0 gives 0 instead of a division by
// zero.
void JournalDocument::GetJournalSize(int32_t* widthUnits, int32_t* heightUnits, int32_t* full) const
{
    const bool loaded = pixelsLoaded_ && image_ != nullptr;
    const int64_t width = loaded ? image_->width : recordedWidth_;
    const int64_t height = loaded ? image_->height : recordedHeight_;
    auto units = [](int64_t side, int64_t reference) {
        // The side is 64 bits wide so that the product cannot overflow before the division.
        return reference > 0 ? static_cast<int32_t>(side * kJournalFullScale / reference) : 0;
    };
    if (widthUnits != nullptr)
        *widthUnits = units(width, referenceWidth_);
    if (heightUnits != nullptr)
        *heightUnits = units(height, referenceHeight_);
    if (full != nullptr)
        *full = kJournalFullScale;
}

// Fills in depth, type, sides and resolution of plane 0 from the source file without reading its
// pixels. When the source cannot be opened or described, the plane is left as it was.
void JournalDocument::DescribeImageFromSource()
{
    std::unique_ptr<MediaFile> entry(NewImageEntry(sourcePath_.c_str()));
    if (entry == nullptr || !GetImageEntryFacts(entry.get(), nullptr))
        return;
    SetImageEntryFileType(entry.get(), source_.fileType, source_.fileOptions);
    if (!entry->OpenFile(kEntryOpenRead))
        return;
    const int described = ReadImageEntryInfo(entry.get(), 0);
    entry->CloseFile();
    ImageEntryFacts facts;
    if (!described || !GetImageEntryFacts(entry.get(), &facts))
        return;
    ImagePlaneDescriptor& base = image_->planes[0];
    base.depth = facts.bitsPerPixel;
    base.type = facts.colorType;
    base.width = facts.width;
    base.height = facts.height;
    base.xResolution = static_cast<uint16_t>(facts.xResolution);
    base.yResolution = static_cast<uint16_t>(facts.yResolution);
}

// Reads the parts strictly in file order, as each one starts where the last ended. Returns 0, -2
// for a short or malformed file, -1 when the list cannot be allocated, or the list's own status.
// Members are set as the reading goes on, so after a failure the document is partly filled.
int16_t JournalDocument::ReadJournalFile(HFILE file)
{
    uint8_t bytes[kJournalHeaderBytes];
    // The first block tells how long this layout's header is. That length includes the block
    // already read, so only the difference is read next.
    if (!ReadExact(file, bytes, kJournalTagBlockBytes))
        return -2;
    const int length = JournalHeaderLength(bytes);
    if (length == 0 || !ReadExact(file, bytes + kJournalTagBlockBytes, length - kJournalTagBlockBytes))
        return -2;
    JournalFileHeader header;
    if (!ParseJournalFileHeader(bytes, length, &header))
        return -2;
    headerLength_ = length;
    LoadJournalSourceBlock(header.source, &source_);
    sourcePath_ = source_.path;
    timeValue_ = header.timeValue;
    std::memcpy(tag_, header.tag, sizeof tag_);
    std::memcpy(label_, header.label, sizeof label_);
    majorVersion_ = header.majorVersion;
    minorVersion_ = header.minorVersion;
    // The sides are taken from version 1.1 on; in a 1.0 journal the header's size words are not
    // used and the recorded sides keep their values.
    if (majorVersion_ == 1 && minorVersion_ >= 1) {
        recordedWidth_ = SideFromJournalUnits(header.widthUnits, referenceWidth_);
        recordedHeight_ = SideFromJournalUnits(header.heightUnits, referenceHeight_);
    }

    // The thumbnail is passed over by the size its words give; words no
    // thumbnail of this program can have are not kept, so that no reader
    // sizes its buffer by them.
    const int64_t thumbnailBytes = int64_t{static_cast<uint16_t>(header.thumbnailRowBytes)} *
                                   static_cast<uint16_t>(header.thumbnailHeight);
    // The words count as unsigned: 0xFFFF is 65535 and not -1, so a bad word can never move the
    // position backwards. The product is 64 bits wide for the same reason.
    if (SeekFile64(file, thumbnailBytes, FILE_CURRENT) < 0)
        return -2;
    if (JournalThumbnailFits(header.thumbnailWidth, header.thumbnailRowBytes, header.thumbnailHeight,
                             header.thumbnailDepth)) {
        thumbnailWidth_ = header.thumbnailWidth;
        thumbnailRowBytes_ = header.thumbnailRowBytes;
        thumbnailHeight_ = header.thumbnailHeight;
        thumbnailDepth_ = header.thumbnailDepth;
    } else {
        // Zeros mean no thumbnail: ReadThumbnailPixels then has 0 bytes to read and succeeds.
        thumbnailWidth_ = thumbnailRowBytes_ = thumbnailHeight_ = thumbnailDepth_ = 0;
    }

    auto* list = new (std::nothrow) JournalOperationRecord;
    if (list == nullptr)
        return -1;
    list->ReadOperations(file, header.itemCount);
    // The old list is deleted once the new one exists, and the new one is kept even when its
    // status is bad. It is attached before the status is looked at, so list_ is tied to image_
    // either way.
    delete list_;
    list_ = list;
    list_->AttachImage(image_);
    if (list_->GetStatus() != 0)
        return list_->GetStatus();

    // A block from an earlier read is dropped first, so that its text objects do not end up in a
    // picture whose journal has none.
    if (savedTextBlock_ != nullptr) {
        GlobalFree(savedTextBlock_);
        savedTextBlock_ = nullptr;
    }
    // Text objects live in a block of one fixed length; a block of another
    // length is no text-object block and the text objects are left out.
    if (header.textLength == kTextObjectBlockBytes) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kTextObjectBlockBytes);
        void* to = block != nullptr ? GlobalLock(block) : nullptr;
        if (to != nullptr) {
            const bool read = ReadExact(file, to, kTextObjectBlockBytes);
            GlobalUnlock(block);
            if (!read) {
                GlobalFree(block);
                return -2;
            }
            savedTextBlock_ = block;
        } else if (block != nullptr) {
            GlobalFree(block);
        }
    }

    // Depth 0 means that nothing has described the image yet. The result does not depend on it: a
    // journal whose source is away still reads with 0.
    if (image_->planes[0].depth == 0)
        DescribeImageFromSource();
    return 0;
}

// Scales the base plane to fit a square of kJournalThumbnailSide. On any failure the sizes stay 0
// and the handle null; on success the caller owns the handle and must free it.
void JournalDocument::MakeThumbnail(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth,
                                    HGLOBAL* pixels)
{
    *width = *rowBytes = *height = *depth = 0;
    *pixels = nullptr;
    ImagePlaneDescriptor& base = BasePlaneOf(image_);
    const int w = base.width, h = base.height;
    if (w <= 0 || h <= 0 || base.tmmImage <= 0)
        return;
    const int longer = w > h ? w : h;
    // The longer side gets the full thumbnail side and the other is scaled by it, rounded down:
    // 4000 by 3000 gives the full side by three quarters of it.
    const int tw = w == longer ? kJournalThumbnailSide : w * kJournalThumbnailSide / longer;
    const int th = h == longer ? kJournalThumbnailSide : h * kJournalThumbnailSide / longer;
    // Text objects show in the thumbnail: they are drawn into the pixels
    // under an undo version that is left again at once, so the image keeps
    // no trace of it, not even a redo step.
    bool rendered = false;
    if (image_->textLayer != nullptr)
        rendered = RenderTextObjectsIntoImage(image_, base.planeMask, 1) == 0;
    HGLOBAL preview = ReadPreviewPixels(&base, ShortRect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)),
                                        ShortRect(0, 0, static_cast<int16_t>(tw), static_cast<int16_t>(th)), 0);
    // Only a rendering that succeeded made a version to step back from. Stepping back without one
    // would undo the user's own last change.
    if (rendered) {
        ShortRect area;
        if (SwitchUndoVersion(image_, &area, kUndoToOlder) == 0)
            DiscardNewerVersions(&BasePlaneOf(image_));
    }
    if (preview == nullptr)
        return;
    const int bits = base.depth;
    // Bytes in a stored row, rounded up: 100 pixels take 300 bytes at 24 bits and (100 + 7) / 8 =
    // 13 at 1 bit.
    const int stored = (bits * tw + 7) / 8;
    if (bits == 1) {
        HGLOBAL packed = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(stored) * th);
        const auto* from = static_cast<const uint8_t*>(GlobalLock(preview));
        auto* to = packed != nullptr ? static_cast<uint8_t*>(GlobalLock(packed)) : nullptr;
        if (from != nullptr && to != nullptr)
            PackBits(from, tw, th, to);
        if (to != nullptr)
            GlobalUnlock(packed);
        if (from != nullptr)
            GlobalUnlock(preview);
        GlobalFree(preview);
        if (from == nullptr || to == nullptr) {
            if (packed != nullptr)
                GlobalFree(packed);
            return;
        }
        // From here the packed block is the result; the byte preview has already been freed.
        preview = packed;
    }
    *width = static_cast<int16_t>(tw);
    *rowBytes = static_cast<int16_t>(stored);
    *height = static_cast<int16_t>(th);
    *depth = static_cast<int16_t>(bits);
    *pixels = preview;
}

// Writes header, thumbnail, operations and text objects in the order ReadJournalFile expects. Any
// refusal or failed write returns -3, and by then part of the file may already be written. The
// handle stays open for the caller.
int16_t JournalDocument::WriteJournalFile(HFILE file, int withThumbnail)
{
    // A source path the file's field cannot hold whole is not cut short:
    // the journal is not written.
    if (list_ == nullptr || image_ == nullptr || sourcePath_.size() >= sizeof source_.path)
        return -3;
    JournalFileHeader header;
    header.majorVersion = 1;
    header.minorVersion = 2;
    std::memcpy(header.tag, tag_, sizeof header.tag);
    std::memcpy(header.label, label_, sizeof header.label);
    header.timeValue = timeValue_;
    StoreJournalSourceBlock(source_, header.source);
    header.itemCount = list_->GetCount();
    // Only a whole text-object block is written.
    uint8_t text[kTextObjectBlockBytes];
    // Copied before the header is stored, because the header's text length tells the reader
    // whether a block follows the operations.
    const bool withText = CopyTextLayerOut(image_, text);
    header.textLength = withText ? kTextObjectBlockBytes : 0;
    GetJournalSize(&header.widthUnits, &header.heightUnits, nullptr);

    HGLOBAL thumbnail = nullptr;
    // Made before the header is stored, since its sizes are part of the header and the reader
    // skips the thumbnail by them.
    if (withThumbnail && pixelsLoaded_)
        MakeThumbnail(&header.thumbnailWidth, &header.thumbnailRowBytes, &header.thumbnailHeight,
                      &header.thumbnailDepth, &thumbnail);
    thumbnailWidth_ = header.thumbnailWidth;
    thumbnailRowBytes_ = header.thumbnailRowBytes;
    thumbnailHeight_ = header.thumbnailHeight;
    thumbnailDepth_ = header.thumbnailDepth;

    uint8_t bytes[kJournalHeaderBytes];
    StoreJournalFileHeader(header, bytes);
    bool ok = WriteExact(file, bytes, kJournalHeaderBytes);
    if (ok && thumbnail != nullptr) {
        const void* pixels = GlobalLock(thumbnail);
        ok = pixels != nullptr &&
             WriteExact(file, pixels, static_cast<uint32_t>(header.thumbnailRowBytes) * header.thumbnailHeight);
        if (pixels != nullptr)
            GlobalUnlock(thumbnail);
    }
    if (thumbnail != nullptr)
        GlobalFree(thumbnail);
    if (!ok || list_->WriteOperations(file) != 0)
        return -3;
    if (withText && !WriteExact(file, text, kTextObjectBlockBytes))
        return -3;
    return 0;
}

// Brings the picture to its journalled state: source found, old pixels freed, source read,
// operations replayed, a floating selection put down, text objects added. Returns 0 when done and
// -1 when there is nothing to load from. kStatusAlreadyReported tells the caller to show no
// message of its own; another negative value is the reader's status.
int16_t JournalDocument::LoadImageAndReplay(const ShortRect* area, int resolutionKind,
                                            const ImageSizeRequest* request)
{
    if (image_ == nullptr || list_ == nullptr)
        return -1;
    // The pixels are already final here, so nothing is read or replayed; only the selection
    // outline is made sure of.
    if (madeFromImage_)
        return pixelsLoaded_ && AllocateSelectionOutline(image_) ? 0 : -1;

    std::unique_ptr<MediaFile> made(NewImageEntry(sourcePath_.c_str()));
    if (made == nullptr || !GetImageEntryFacts(made.get(), nullptr))
        return -1;
    MediaFile& entry = *made;
    SetImageEntryFileType(&entry, source_.fileType, source_.fileOptions);
    if (sourcePage_ > 0)
        entry.SelectPage(sourcePage_);
    // A picture that a document opens or reverts is one the user asked
    // for: a failure below that nobody reported is said here. Pictures
    // drawn on pages and sheets keep to their own messages.
    const bool forDocument = image_->documentData != nullptr;
    // The count is compared later: if it has not moved, no message was shown in between, and one
    // is due. This keeps the user from seeing two messages for one failure.
    const unsigned toldBefore = vl::platform::UserToldCount();
    if (!VerifySourceFile(&entry)) {
        // A source that is simply gone has had no prompt.
        if (forDocument && vl::platform::UserToldCount() == toldBefore)
            ReportUnopenableFile(sourcePath_.c_str());
        return kStatusAlreadyReported;
    }
    // Recorded operations replay on the image at its full size.
    if (request != nullptr && list_->GetCount() > 0)
        request = nullptr;

    if (pixelsLoaded_) {
        // Done only after the source was verified, so a missing file leaves the present picture in
        // place. A read that fails further on does not bring it back.
        FreeLoadedPixels();
        FreeSelectionOutline(image_);
    }
    const bool withItems = list_->GetCount() > 0;
    // With operations there are two stages, reading and replaying. Without them no stage is
    // opened, and endProgress has nothing to close.
    const int16_t depth = withItems ? PushProgressStage(2) : GetProgressDepth();
    if (withItems)
        SetProgressStageDone(depth, 0);
    auto endProgress = [&] {
        if (withItems) {
            SetProgressDepth(depth);
            UpdateProgress(kProgressEnd, 0);
        }
    };
    // Comes before the read and the replay, as both change the image this list is attached to.
    list_->StopRecording();
    const int16_t status = entry.OpenIntoImage(image_, area, resolutionKind, request);
    // What the entry attached while reading belongs with the document's own
    // entry, which outlives this one.
    if (auto* owner = static_cast<ImageDocumentData*>(image_->documentData)) {
        MediaFile* own = owner->GetMediaEntry();
        if (own != nullptr && own != &entry)
            if (HGLOBAL block = entry.DetachAttachedBlock())
                own->SetAttachedBlock(block);
    }
    if (status < 0) {
        // Asked before endProgress, while this load's progress stage is still open.
        const bool cancelled = IsProgressCancelled() != 0;
        endProgress();
        // A journal's source that the reader refused is named, with the
        // reason: the journal itself may be sound, and a later message in
        // its name would blame the wrong file.
        auto* owner = static_cast<ImageDocumentData*>(image_->documentData);
        MediaFile* opened = owner != nullptr ? owner->GetMediaEntry() : nullptr;
        const bool fromJournal = opened != nullptr && opened->GetKind() == kEntryKindJournal;
        // The message names the source only when the document was opened from a journal and the
        // failure is neither a cancel, nor lack of memory, nor already told. Otherwise the status
        // goes back for the caller to report.
        if (fromJournal && !cancelled && status != kStatusAlreadyReported && status != kStatusOutOfMemory &&
            vl::platform::UserToldCount() == toldBefore && ReportRefusedFile(sourcePath_.c_str()))
            return kStatusAlreadyReported;
        return status;
    }
    // Pictures open as RGB: a 1-bit picture wider or taller than an RGB
    // image may be is not made a document (its thumbnail still is).
    if (image_->width >= kMaxImageSide || image_->height >= kMaxImageSide) {
        ReportErrorCode(kStatusImageSideTooLarge, 0);
        // Freed by hand because pixelsLoaded_ is still 0 at this point, so the destructor would
        // pass these pixels over.
        FreeImagePixels(&image_->planes[0], 0, image_->serial);
        endProgress();
        return kStatusAlreadyReported;
    }
    if (!AllocateSelectionOutline(image_)) {
        ReportErrorCode(kStatusOutOfMemory, 0);
        FreeImagePixels(&image_->planes[0], 0, image_->serial);
        endProgress();
        return kStatusAlreadyReported;
    }
    // The image now has pixels of its own, whatever the replay leaves.
    pixelsLoaded_ = 1;
    // Taken before the replay: these are the sides of the source, against which GetJournalSize
    // measures the result. A source 2000 wide cropped to 1000 is then written as half the full
    // scale.
    referenceWidth_ = image_->width;
    referenceHeight_ = image_->height;
    if (withItems)
        SetProgressStageDone(depth, 1);
    // Replaying starts at the list's current position, so a second load of the same document has
    // to go back to the first operation.
    list_->RewindOperations();
    const unsigned toldBeforeReplay = vl::platform::UserToldCount();
    const int16_t replayed = list_->ReplayOperations();
    // Still set here: this load's own progress stage is open.
    const bool cancelled = IsProgressCancelled() != 0;
    // The outline was only needed for the replay.
    FreeSelectionOutline(image_);
    endProgress();
    if (replayed != 0) {
        // An item the program cannot carry out, or one whose payload is
        // malformed, stops the replay without a word of its own.
        if (forDocument && !cancelled && vl::platform::UserToldCount() == toldBeforeReplay)
            ReportErrorCode(kStatusNotSupported, 0);
        return kStatusAlreadyReported;
    }
    if (HasFloatImage(image_)) {
        const uint16_t view = image_->depth == 32 ? 143 : (image_->depth == 24 ? 135 : 129);
        // Put down where it lies: its selection's corner in the image.
        const ImagePlaneDescriptor& floating = image_->planes[1];
        // The selection's corner is relative to the floating plane, so the plane's origin is
        // added: origin 100 and left 20 place it at 120.
        RunFloatImageCommand(image_, view, kCommandPlaceAndSelect,
                             ShortPoint(static_cast<int16_t>(floating.origin.x + floating.selection.left),
                                        static_cast<int16_t>(floating.origin.y + floating.selection.top)));
    }
    // Added after the replay, so the recorded operations do not run over the text objects. The
    // block is kept, and a later reload can put them in again.
    if (savedTextBlock_ != nullptr) {
        if (const void* block = GlobalLock(savedTextBlock_)) {
            CopyTextLayerIn(image_, block, 1);
            GlobalUnlock(savedTextBlock_);
        }
    }
    // The sides after the replay, used by GetJournalSize while no pixels are loaded.
    recordedWidth_ = image_->width;
    recordedHeight_ = image_->height;
    return 0;
}
