/*
 * Identifies image files, supplies their thumbnails and loads them into image records as 24-bit
 * RGB, cropped or resized on request. Identification tries the code given by the extension, then
 * the fallback formats, and ReadImageInfo runs the matching reader from a table indexed by
 * file-type code. Loading goes through header, pixels, conversion to RGB and resampling, with
 * progress stages around the slow steps. The codecs work on the entry's open handle, or on the
 * path with the file closed for formats read by name, so opening, closing and rewinding must keep
 * their order. InstallImageEntries hands these functions to the rest of the program through a
 * table of calls.
 */
#include "formats/ImageEntry.h"
#include "formats/OpenImageDialog.h"
#include "formats/PaletteFile.h"
#include "formats/ThumbnailCompanion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "formats/QuickThumbnail.h"
#include "formats/RefusedFile.h"
#include "formats/TemplateFileHeader.h"
#include "formats/codec/BmpCodec.h"
#include "formats/codec/EpsCodec.h"
#include "formats/codec/FlashPixCodec.h"
#include "formats/codec/GifCodec.h"
#include "formats/codec/PcxCodec.h"
#include "formats/codec/PictCodec.h"
#include "formats/codec/PsdCodec.h"
#include "formats/codec/TiffReader.h"
#include "imaging/image/CurrentFilePath.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "model/FileFormatCalls.h"
#include "model/ImageModeConversion.h"
#include "model/ImageWindowSetup.h"
#include "model/ImagingAppServices.h"
#include "model/PhotoCdReader.h"
#include "model/UndoStore.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/Limits.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

// The first reader that accepts the file decides its type, so the order matters, and the position
// here is passed to the reader as its argument. A type whose reader slot is still null fails its
// turn and the search moves on.
const int16_t kFallbackFormats[kFallbackFormatCount] = {kFileTypeTiff, kFileTypeBmp,  kFileTypeEps,
                                                        kFileTypeGif,  kFileTypeJpeg, kFileTypePict,
                                                        kFileTypePcx,  kFileTypePsd,  kFileTypeFlashPix};

namespace {

// Sides from which an image is too large to be opened for editing.
constexpr int kBilevelSideLimit = 32767;
// The test against it is >=, so 12287 is the longest side accepted for images of more than one bit
// per pixel.
constexpr int kSideLimit = 12288;

// Photo CD sizes above which a larger stored resolution is read.
constexpr int kPhotoCdLargeSide = 2048;
// The comparison is strict: in a sized request a longer side of 1024 reads the base size, 1025
// four times base and 2049 sixteen times base.
constexpr int kPhotoCdMediumSide = 1024;

// The extension is stored without its dot and in upper case, since it is compared with an
// upper-cased copy.
struct ExtensionCode {
    const char* extension;
    int16_t code;
};

// Entries longer than three letters would never match, because SetTypeFromExtension turns those
// away first. A file named .jpeg or .tiff is therefore recognised through the fallback formats,
// and so is .eps, which has no row here.
constexpr ExtensionCode kExtensionCodes[] = {
    {"TIF", kFileTypeTiff}, {"PCD", kFileTypePhotoCd}, {"JPG", kFileTypeJpeg}, {"GIF", kFileTypeGif},
    {"BMP", kFileTypeBmp},  {"DIB", kFileTypeBmp},     {"PCX", kFileTypePcx},  {"PCC", kFileTypePcx},
    {"PCT", kFileTypePict}, {"XWD", kFileTypeXwd},     {"CT", kFileTypeCt},    {"PSD", kFileTypePsd},
    {"FPX", kFileTypeFlashPix}, {"TGA", kFileTypeTga}, {"PNT", kFileTypePnt},
};

// This and the following adapters give the codecs' own functions the common reader signature. They
// ignore the fallback position and narrow the record's handle back to an HFILE.
int ReadBmpInfo(ImageDescriptorRecord* image, int)
{
    return ReadBmpImageInfo(static_cast<HFILE>(image->codecHandle), &image->planes[0]);
}

int ReadEpsInfo(ImageDescriptorRecord* image, int)
{
    return ReadEpsImageInfo(static_cast<HFILE>(image->codecHandle), &image->planes[0]);
}

int ReadDcsInfo(ImageDescriptorRecord* image, int)
{
    return ReadDcsImageInfo(static_cast<HFILE>(image->codecHandle), &image->planes[0]);
}

int ReadGifInfo(ImageDescriptorRecord* image, int)
{
    return ReadGifImageInfo(static_cast<HFILE>(image->codecHandle), &image->planes[0]);
}

int ReadPcxInfo(ImageDescriptorRecord* image, int)
{
    return ReadPcxImageInfo(static_cast<HFILE>(image->codecHandle), &image->planes[0]);
}

int ReadPictInfo(ImageDescriptorRecord* image, int)
{
    return ReadPictImageInfo(static_cast<HFILE>(image->codecHandle), &image->planes[0]);
}

int ReadPsdInfo(ImageDescriptorRecord* image, int)
{
    return ReadPsdImageInfo(static_cast<HFILE>(image->codecHandle), &image->planes[0]);
}

int ReadTiffInfo(ImageDescriptorRecord* image, int)
{
    return ReadTiffImageInfo(static_cast<HFILE>(image->codecHandle), &image->planes[0]);
}

// Uses the path because the entry's file is closed while this reader runs.
int ReadPhotoCdInfo(ImageDescriptorRecord* image, int) { return ReadPhotoCdImageInfo(image->path, &image->planes[0]); }

// Receives neither handle nor path; ReadImageInfo has already made the path current through
// CopyPath when this runs.
int ReadFpxInfo(ImageDescriptorRecord* image, int) { return ReadFpxImageInfo(&image->planes[0]); }

// The information readers by file-type code; a code without one is never
// identified.
ImageInfoReader& InfoReaderSlot(int16_t fileType)
{
    // Indexed directly by file-type code and zeroed at the start, so a code without an assignment
    // below has a null reader.
    static ImageInfoReader readers[kFileTypeFlashPix + 1] = {};
    static bool filled = false;
    // Filled on the first access, whoever makes it. SetImageInfoReader also comes through here
    // before it stores, so a reader it registers is not overwritten by a later fill.
    if (!filled) {
        filled = true;
        readers[kFileTypeBmp] = ReadBmpInfo;
        readers[kFileTypeEps] = ReadEpsInfo;
        readers[kFileTypeDcs] = ReadDcsInfo;
        readers[kFileTypeGif] = ReadGifInfo;
        readers[kFileTypePcx] = ReadPcxInfo;
        readers[kFileTypePict] = ReadPictInfo;
        readers[kFileTypePsd] = ReadPsdInfo;
        readers[kFileTypeTiff] = ReadTiffInfo;
        readers[kFileTypePhotoCd] = ReadPhotoCdInfo;
        readers[kFileTypeFlashPix] = ReadFpxInfo;
    }
    // Codes outside the table, such as the negative unknown code, share this null slot. It is
    // reset on each such access, so nothing written through the reference lasts.
    static ImageInfoReader none = nullptr;
    if (fileType < 0 || fileType > kFileTypeFlashPix) {
        none = nullptr;
        return none;
    }
    return readers[fileType];
}

// Readers of these types open the file by its name themselves.
bool ReadsByName(int16_t fileType)
{
    // For these types the callers close the entry's file before the codec runs, and OpenIntoImage
    // does not close it again after reading the pixels.
    return fileType == kFileTypePhotoCd || fileType == kFileTypeFlashPix || fileType == kFileTypePlugin;
}

void CopyPath(ImageDescriptorRecord* image, const char* path)
{
    // A longer path is cut to fit. strncpy writes no terminator in that case, hence the explicit
    // one below; a null path becomes an empty string.
    std::strncpy(image->path, path != nullptr ? path : "", sizeof image->path - 1);
    image->path[sizeof image->path - 1] = '\0';
    SetCurrentFilePath(image->path);
}

bool FormatPluginClaims(const char* path)
{
    ImagingAppServices* services = GetAppServices();
    if (services == nullptr)
        return false;
    // The match is kept in the services object rather than returned, so it has to be read back
    // with a second call.
    services->MatchFileType(path, 1);
    return services->GetMatchedFileType() != nullptr;
}

void FreeBasePixels(ImageDescriptorRecord* image)
{
    // Handles of 0 or below count as no image. Clearing the handle afterwards makes a second call
    // harmless.
    if (image->planes[0].tmmImage > 0)
        FreeImagePixels(&image->planes[0], 0, image->serial);
    image->planes[0].tmmImage = 0;
}

// Resamples `area` (in pixels) of the base plane into a new plane of the
// area's size times `scale`; 0 or -1.
int16_t ResampleBasePlane(ImageDescriptorRecord* image, const ShortRect& area, double scale, uint16_t resolution)
{
    // All changes go into this copy, and the record's base plane is replaced only after the
    // transform has succeeded.
    ImagePlaneDescriptor plane = image->planes[0];
    // The sizes are cut, not rounded: 333 pixels at scale 0.5 give 166. They are computed as int
    // so that the range test comes before the narrowing to 16 bits.
    const int width = static_cast<int>((area.right - area.left) * scale);
    const int height = static_cast<int>((area.bottom - area.top) * scale);
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX)
        return -1;
    plane.width = static_cast<int16_t>(width);
    plane.height = static_cast<int16_t>(height);
    // The old handle is taken before SaveUndoForNewSize receives the copy; after that call
    // plane.tmmImage is the target of the transform and this one its source.
    const int16_t source = image->planes[0].tmmImage;
    if (SaveUndoForNewSize(image, &plane) != 0)
        return -1;
    const ShortRect to(0, 0, plane.width, plane.height);
    // The centre is given in eighths of a pixel, so half the width is width * 4: a plane 200 wide
    // has its centre at 800, which is pixel 100.
    const EighthsPoint centre(plane.width * 4, plane.height * 4);
    // The scale carries eight fractional bits: 0.5 becomes 128.
    const int fixed = static_cast<int>(scale * 256);
    if (TransformTmmRegion(source, 135, plane.tmmImage, 135, 0, &area, &to, &to, centre, fixed, fixed, 0, 0) < 0)
        return -1;
    // Three bytes per pixel without padding, which holds because OpenIntoImage has converted the
    // image to 24 bits before it resamples.
    plane.rowBytes = 3 * plane.width;
    plane.origin = ShortPoint(0, 0);
    plane.selection = to;
    plane.xResolution = plane.yResolution = resolution;
    // A twip is 1/1440 inch: 600 pixels at 300 dots per inch give 2880. The lower bound of 1 keeps
    // a zero resolution from dividing by zero.
    plane.widthTwips = static_cast<int32_t>(int64_t{plane.width} * 1440 / std::max<uint16_t>(resolution, 1));
    plane.heightTwips = static_cast<int32_t>(int64_t{plane.height} * 1440 / std::max<uint16_t>(resolution, 1));
    // The record repeats the size and twips of its base plane, so both are updated together.
    image->planes[0] = plane;
    image->width = plane.width;
    image->height = plane.height;
    image->widthTwips = plane.widthTwips;
    image->heightTwips = plane.heightTwips;
    return 0;
}

} // namespace

namespace {
// The non-throwing form of new yields null when memory runs out, so the caller has to check the
// result.
MediaFile* MakeImageEntry(const char* path) { return new (std::nothrow) ImageEntry(path); }
} // namespace

void InstallImageEntries()
{
    // Starts from the calls already installed and changes just the ones set here, so entries set
    // by others survive.
    FileFormatCalls calls = GetFileFormatCalls();
    calls.newImageEntry = MakeImageEntry;
    calls.chooseImageFile = ShowImageOpenDialog;
    calls.chooseImageFileForEntry = [](MediaFile* entry) {
        ImageEntry* image = entry != nullptr ? entry->AsImageEntry() : nullptr;
        return image != nullptr ? ChooseImageFileForEntry(image) : 0;
    };
    calls.loadPaletteFile = LoadPaletteFilePath;
    calls.savePaletteFile = SavePaletteFilePath;
    calls.imageEntryFacts = [](const MediaFile* entry, ImageEntryFacts* facts) {
        // AsImageEntry is not a const method, hence the cast; only const getters are used on the
        // result.
        const ImageEntry* image = const_cast<MediaFile*>(entry)->AsImageEntry();
        if (image == nullptr)
            return 0;
        // With null facts the call merely answers whether the entry is an image entry.
        if (facts != nullptr) {
            facts->fileType = image->GetFileType();
            facts->fileOptions = image->GetFileOptions();
            facts->bitsPerPixel = image->GetBitsPerPixel();
            facts->colorType = image->GetColorType();
            facts->width = image->GetWidth();
            facts->height = image->GetHeight();
            facts->xResolution = image->GetHorizontalResolution();
            facts->yResolution = image->GetVerticalResolution();
        }
        return 1;
    };
    // The entry must not be null here or in readImageEntryInfo; an entry of another kind is
    // ignored.
    calls.setImageEntryFileType = [](MediaFile* entry, int16_t fileType, int32_t fileOptions) {
        if (ImageEntry* image = entry->AsImageEntry()) {
            image->SetFileType(fileType);
            image->SetFileOptions(fileOptions);
        }
    };
    calls.readImageEntryInfo = [](MediaFile* entry, int argument) {
        ImageEntry* image = entry->AsImageEntry();
        return image != nullptr ? image->ReadImageInfo(argument) : 0;
    };
    calls.writeThumbnailCompanion = WriteThumbnailCompanion;
    calls.reportRefusedFile = [](const char* path) { AfxMessageBox(RefusedFileMessage(path).c_str(), MB_OK, 0); };
    SetFileFormatCalls(&calls);
}

ImageInfoReader SetImageInfoReader(int16_t fileType, ImageInfoReader reader)
{
    // For a code outside the table the slot is the shared null one: nothing is stored and null is
    // returned.
    ImageInfoReader& slot = InfoReaderSlot(fileType);
    const ImageInfoReader previous = slot;
    if (fileType >= 0 && fileType <= kFileTypeFlashPix)
        slot = reader;
    return previous;
}

// Mode 1 fits the image inside both requested sides; other modes fit its longer side to the
// requested width. An image of 2000 x 1000 with a request of 500 x 125 becomes 250 x 125 in mode 1
// and 500 x 250 otherwise. The output is written only on success.
int ComputeRequestedSize(int16_t width, int16_t height, uint16_t resolution, const ImageSizeRequest& request,
                         RequestedSize* out)
{
    // Every quotient below has one of these as its divisor; the height
    // asked for only where both sides are fitted (mode 1).
    if (width <= 0 || height <= 0 || resolution == 0 || request.width <= 0 ||
        (request.mode == 1 && request.height <= 0) || request.resolution == 0)
        return -1;
    double scale;
    if (request.mode == 1)
        scale = std::min(static_cast<double>(request.width) / width, static_cast<double>(request.height) / height);
    else
        scale = static_cast<double>(request.width) / std::max(width, height);
    // With this flag the pixel count changes and the image takes the requested resolution. The
    // range is tested on the doubles, before the casts to 16 bits could spoil the value.
    if (request.keepResolution) {
        const double newWidth = width * scale, newHeight = height * scale;
        if (newWidth < 1 || newHeight < 1 || newWidth > INT16_MAX || newHeight > INT16_MAX)
            return -1;
        out->width = static_cast<int16_t>(newWidth);
        out->height = static_cast<int16_t>(newHeight);
        out->resolution = request.resolution;
        return 0;
    }
    // The pixels stay; the resolution makes the printed size the one asked.
    const double askedInches = static_cast<double>(request.width) / request.resolution;
    // Only the widths count here, not the scale above. An image 3000 wide at 300 dots per inch
    // prints 10 inches; a request of 500 at 100 asks for 5, so the resolution becomes 300 / 0.5 =
    // 600.
    const double imageInches = static_cast<double>(width) / resolution;
    // A small picture asked to print large would fall below one dot per
    // inch: it keeps one, the least a resolution can be.
    const double newResolution = std::clamp(resolution / (askedInches / imageInches), 1.0, double{UINT16_MAX});
    out->width = width;
    out->height = height;
    out->resolution = static_cast<uint16_t>(newResolution);
    return 0;
}

// Picks by the requested pixel sides when the request has a mode, and by its resolution when the
// mode is 0.
int16_t PhotoCdResolutionFor(int resolutionKind, const ImageSizeRequest* request)
{
    if (resolutionKind == kResolutionPreferred)
        return GetPreferredPhotoCdResolution();
    if (resolutionKind != kResolutionRequested || request == nullptr)
        return kPhotoCdBaseOver4;
    if (request->mode != 0) {
        if (request->width > kPhotoCdLargeSide || request->height > kPhotoCdLargeSide)
            return kPhotoCdBaseTimes16;
        if (request->width > kPhotoCdMediumSide || request->height > kPhotoCdMediumSide)
            return kPhotoCdBaseTimes4;
        return kPhotoCdBase;
    }
    // The upper bounds are inclusive: 96 dots per inch still reads a quarter of base, 97 reads
    // base.
    if (request->resolution <= 50)
        return kPhotoCdBaseOver16;
    if (request->resolution <= 96)
        return kPhotoCdBaseOver4;
    if (request->resolution <= 192)
        return kPhotoCdBase;
    if (request->resolution <= 384)
        return kPhotoCdBaseTimes4;
    return kPhotoCdBaseTimes16;
}

// ---- ImageEntry ----------------------------------------------------------------

ImageEntry::ImageEntry() { SetKind(kEntryKindImage); }

ImageEntry::ImageEntry(const char* path) : ImageEntry() { SetFileName(path); }

ImageEntry::~ImageEntry() = default;

// The file stays open across the attempts, apart from readers that work by name, and ReadImageInfo
// rewinds it before each one.
int ImageEntry::IdentifyFile()
{
    SetCurrentFilePath(GetPathText());
    if (!OpenFile(kEntryOpenRead | kEntryOpenDenyWrite))
        return 0;
    // An unknown extension leaves the code as it was, so the first attempt then uses whatever type
    // the entry already had.
    SetTypeFromExtension();
    if (ReadImageInfo(0)) {
        CloseFile();
        return 1;
    }
    for (int i = 0; i < kFallbackFormatCount; ++i) {
        // Must be set on every pass, because a failed ReadImageInfo resets the code to unknown.
        fileType_ = kFallbackFormats[i];
        if (ReadImageInfo(i)) {
            CloseFile();
            return 1;
        }
    }
    CloseFile();
    // Needed although a failed read resets the code too: when no descriptor can be allocated,
    // ReadImageInfo returns before touching it.
    fileType_ = kFileTypeUnknown;
    return 0;
}

void ImageEntry::SetTypeFromExtension()
{
    const char* path = GetPathText();
    const char* name = FilePath(path).GetFileName();
    const char* dot = std::strrchr(name, '.');
    // A name whose only dot is its first character, such as ".tif", counts as having no extension.
    if (dot == nullptr || dot == name)
        return;
    const char* extension = dot + 1;
    const size_t length = std::strlen(extension);
    // Also protects the four-byte buffer below, which holds three letters and the terminator.
    if (length == 0 || length > 3)
        return;
    char upper[4] = {};
    // toupper is undefined for negative values other than EOF, so letters beyond ASCII must pass
    // through unsigned char.
    for (size_t i = 0; i < length; ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(extension[i])));
    for (const ExtensionCode& entry : kExtensionCodes)
        if (std::strcmp(entry.extension, upper) == 0) {
            fileType_ = entry.code;
            return;
        }
    // Plug-ins are asked last, so they cannot take over an extension listed in the table.
    if (FormatPluginClaims(path))
        fileType_ = kFileTypePlugin;
}

// The caller must have the file open. A temporary descriptor receives the reader's findings, which
// are copied into the entry before the descriptor is freed.
int ImageEntry::ReadImageInfo(int argument)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return 0;
    image->fileType = fileType_;
    image->formatOptions = 0;
    image->codecHandle = GetFileHandle();
    CopyPath(image, GetPathText());
    // An earlier attempt may have left the file position anywhere, and readers expect to begin at
    // the start.
    SeekFile(0);

    int read = 0;
    const bool byName = ReadsByName(fileType_);
    if (fileType_ == kFileTypePlugin) {
        // A format plug-in describes nothing through an information reader.
        FormatPluginClaims(GetPathText());
    } else if (ImageInfoReader reader = InfoReaderSlot(fileType_)) {
        // The reader opens the file itself, so the entry lets go of it first. It is reopened
        // afterwards because the next attempt needs a handle and the caller still closes the file.
        if (byName)
            CloseFile();
        read = reader(image, argument);
        if (byName)
            OpenFile(kEntryOpenRead | kEntryOpenDenyWrite);
    }

    if (read) {
        const ImagePlaneDescriptor& plane = image->planes[0];
        const int limit = plane.depth == 1 ? kBilevelSideLimit : kSideLimit;
        // An image at or over the limit keeps its measured facts but loses its type, while the
        // method still returns 1. IdentifyFile therefore stops there instead of trying other
        // formats.
        if (plane.width >= limit || plane.height >= limit)
            fileType_ = kFileTypeUnknown;
        else
            options_ = image->formatOptions;
        bitsPerPixel_ = plane.depth;
        colorType_ = plane.type;
        width_ = plane.width;
        height_ = plane.height;
        xResolution_ = static_cast<int16_t>(plane.xResolution);
        yResolution_ = static_cast<int16_t>(plane.yResolution);
    } else {
        fileType_ = kFileTypeUnknown;
    }
    FreeImageDescriptor(image);
    return read;
}

// Returns a new movable block that the caller owns, or null. The four outputs are set only
// together with a block.
HGLOBAL ImageEntry::GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return nullptr;
    // FlashPix previews are read by the file's name.
    const bool byName = fileType_ == kFileTypeFlashPix;
    if (!byName && !OpenFile(kEntryOpenRead | kEntryOpenDenyWrite)) {
        FreeImageDescriptor(image);
        return nullptr;
    }
    // No handle exists for a file read by name, so the record gets the error value in its place.
    image->codecHandle = byName ? HFILE_ERROR : GetFileHandle();
    CopyPath(image, GetPathText());
    image->fileType = fileType_;
    image->formatOptions = options_;
    if (!byName)
        SeekFile(0);
    HGLOBAL quick = ReadQuickThumbnail(image, &image->planes[1], 0, this);
    if (!byName)
        CloseFile();
    // The plane description is copied out because the descriptor that holds it is freed on the
    // next line.
    const ImagePlaneDescriptor preview = image->planes[1];
    FreeImageDescriptor(image);
    if (quick == nullptr)
        return ReadCompanionThumbnail(width, rowBytes, height, depth);

    HGLOBAL block = nullptr;
    const size_t bytes = static_cast<size_t>(preview.rowBytes) * static_cast<size_t>(preview.height);
    // The row length has to fit the 16-bit output, and the source block must really contain the
    // described rows, or the copy would read past its end.
    if ((preview.depth == 8 || preview.depth == 24) && preview.rowBytes > 0 && preview.rowBytes <= INT16_MAX &&
        preview.height > 0 && GlobalSize(quick) >= bytes) {
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, bytes);
        void* target = block != nullptr ? GlobalLock(block) : nullptr;
        const void* source = target != nullptr ? GlobalLock(quick) : nullptr;
        if (source != nullptr) {
            std::memcpy(target, source, bytes);
            GlobalUnlock(quick);
            GlobalUnlock(block);
            *width = preview.width;
            *rowBytes = static_cast<int16_t>(preview.rowBytes);
            *height = preview.height;
            *depth = preview.depth;
        } else if (block != nullptr) {
            // The block must be unlocked before it is freed, and it is locked only when the second
            // lock was the one that failed.
            if (target != nullptr)
                GlobalUnlock(block);
            GlobalFree(block);
            block = nullptr;
        }
    }
    // The reader's block is released on success and failure alike, since the caller gets a
    // separate copy.
    GlobalFree(quick);
    return block;
}

// Loads the companion as an ordinary image and copies its pixels into a block for the caller,
// always at 24 bits.
HGLOBAL ImageEntry::ReadCompanionThumbnail(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth)
{
    FilePath companionPath(GetPathText());
    companionPath.MakeCompanionName();
    ImageEntry companion(companionPath.GetPath());
    // A companion of the same age is accepted. Reading its header comes last, after the cheaper
    // tests for existence and time.
    if (!companion.FileExists() || companion.GetFileTimeA() < GetFileTimeA() || !companion.IdentifyFile())
        return nullptr;
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return nullptr;
    HGLOBAL block = nullptr;
    if (companion.OpenIntoImage(image, nullptr, kResolutionNormal, nullptr) == 0) {
        const ImagePlaneDescriptor& plane = image->planes[0];
        // Rows are packed without padding. The stride must fit 16 bits, which allows a width of up
        // to 10922 pixels.
        const size_t stride = static_cast<size_t>(plane.width) * 3;
        const size_t bytes = stride * static_cast<size_t>(plane.height);
        if (stride <= INT16_MAX && bytes > 0)
            block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, bytes);
        auto* pixels = block != nullptr ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
        // The image has to be selected before its pixels can be read; the rectangle is passed with
        // rows before columns.
        const bool read = pixels != nullptr && TmmSelectImage(plane.tmmImage) >= 0 &&
                          TmmGetPixelRect(pixels, 0, 0, plane.height, plane.width, 0x07) >= 0;
        if (pixels != nullptr)
            GlobalUnlock(block);
        if (read) {
            *width = plane.width;
            *rowBytes = static_cast<int16_t>(stride);
            *height = plane.height;
            *depth = 24;
        } else if (block != nullptr) {
            GlobalFree(block);
            block = nullptr;
        }
        // A successful opening leaves the pixels in the base plane, and freeing the descriptor
        // follows as a separate step.
        FreeBasePixels(image);
    }
    FreeImageDescriptor(image);
    return block;
}

void ImageEntry::FitRectToImage(RECT* rect)
{
    // Without a known size there is no ratio to keep, so the rectangle stays as it is.
    if (width_ <= 0 || height_ <= 0)
        return;
    // The top left corner stays and one side is recomputed from the other: in a 100 x 100
    // rectangle a 400 x 200 image gets a bottom of top + 50. The recomputed side does not depend
    // on its former length.
    if (height_ < width_)
        rect->bottom = rect->top +
                       static_cast<LONG>(static_cast<double>(rect->right - rect->left) * height_ / width_);
    else
        rect->right = rect->left +
                      static_cast<LONG>(static_cast<double>(rect->bottom - rect->top) * width_ / height_);
}

// On success the record's base plane holds 24-bit pixels that the caller must free. Once the
// header has been opened, each failing return frees the base pixels.
int16_t ImageEntry::OpenIntoImage(ImageDescriptorRecord* image, const ShortRect* area, int resolutionKind,
                                  const ImageSizeRequest* request)
{
    if (image == nullptr)
        return -1;
    // A size request that cannot be met is refused before anything is read.
    const bool sized = resolutionKind == kResolutionRequested && request != nullptr && request->mode != 0;
    if (sized && (request->width <= 0 || (request->mode == 1 && request->height <= 0) || request->resolution == 0))
        return -1;

    // The application may know where the file of this resolution lies (a
    // picture disk); the entry keeps its own path.
    const FilePath original(GetPathText());
    // The located path serves only to open the file. It is put back straight after, whether or not
    // the opening worked, so the record below receives the entry's own path.
    if (ImagingAppServices* services = GetAppServices()) {
        FilePath resolved(original);
        if (services->LocateHighResolutionImage(&resolved, resolutionKind))
            SetPath(resolved);
    }
    const BOOL opened = OpenFile(kEntryOpenRead | kEntryOpenDenyWrite);
    SetPath(original);
    if (!opened)
        return -1;

    image->codecHandle = GetFileHandle();
    image->fileType = fileType_;
    CopyPath(image, GetPathText());
    image->formatOptions = 0;
    // Set before the header is opened, because the resolution decides which of the stored sizes is
    // read.
    if (fileType_ == kFileTypePhotoCd)
        SetPhotoCdResolution(PhotoCdResolutionFor(resolutionKind, request));
    SeekFile(0);
    const bool byName = ReadsByName(fileType_);
    if (byName)
        CloseFile();

    // The page chosen: a TIFF page through the reader's page choice (its
    // pages count from 1), a DCX page through the record's number, which
    // an image of a file gives back to 0 once it is read.
    const bool tiffPage = fileType_ == kFileTypeTiff && page_ > 0;
    if (tiffPage)
        SetTiffPage(1, static_cast<int16_t>(page_ + 1));
    if (fileType_ == kFileTypePcx)
        image->untitledNumber = page_;
    // The page choice outlives this call unless it is withdrawn. A destructor does that on every
    // return below, so the next file opened does not inherit it.
    struct PageChoiceEnds {
        ImageDescriptorRecord* image;
        bool tiff, dcx;
        ~PageChoiceEnds()
        {
            if (tiff)
                SetTiffPage(0, 0);
            if (dcx)
                image->untitledNumber = 0;
        }
    } pageChoiceEnds{image, tiffPage, fileType_ == kFileTypePcx};

    if (OpenImageAndAllocate(image) != 0) {
        CloseFile();
        return -1;
    }
    // The pixels are already allocated at this point and must be freed. The status returned tells
    // callers that the user has seen a message.
    if (image->depth > 24) {
        if (const auto abandon = GetFileFormatCalls().abandonOpenedImage)
            abandon();
        FreeBasePixels(image);
        CloseFile();
        AfxMessageBox(kUnsupportedDepthMessage, MB_OK, 0);
        return kStatusAlreadyReported;
    }

    // The horizontal resolution is used for both directions, since the size computation further
    // down works with a single one.
    image->yResolution = image->xResolution;
    image->planes[0].yResolution = image->planes[0].xResolution;
    image->planes[0].type = image->type;
    UpdateProgress(kProgressBegin, 0);
    // A negative code such as the unknown type would lead below the first string, so it uses the
    // base string itself.
    SetProgressTextById(kOpenProgressStringBase + static_cast<unsigned>(std::max<int16_t>(fileType_, 0)));
    const bool convert = image->depth != 24;
    // With a conversion to come, progress is split into two stages, reading and converting.
    // Otherwise the present depth is noted, so that the failure path can restore it in both cases.
    const int16_t outer = convert ? PushProgressStage(2) : GetProgressDepth();
    if (convert)
        SetProgressStageDone(outer, 0);

    const int16_t status = ReadOpenedImage(image);
    if (!byName)
        CloseFile();
    // The progress depth is restored before the progress is ended, and the pixels go last.
    if (status < 0) {
        SetProgressDepth(outer);
        UpdateProgress(kProgressEnd, 0);
        FreeBasePixels(image);
        return status;
    }
    if (convert) {
        SetProgressStageDone(outer, 1);
        const int16_t converted = ConvertImageMode(nullptr, image, kConvertToRgb);
        SetProgressDepth(outer);
        // The depth is tested as well as the status, because resampling relies on three bytes per
        // pixel.
        if (converted < 0 || image->depth != 24) {
            UpdateProgress(kProgressEnd, 0);
            FreeBasePixels(image);
            return -1;
        }
    }
    UpdateProgress(kProgressEnd, 0);

    int16_t newWidth = image->width;
    uint16_t resolution = image->xResolution;
    if (sized) {
        RequestedSize size;
        if (ComputeRequestedSize(image->width, image->height, image->xResolution, *request, &size) != 0) {
            FreeBasePixels(image);
            return -1;
        }
        // Only the width is carried on: ResampleBasePlane derives the height from the same scale.
        newWidth = size.width;
        resolution = size.resolution;
        image->xResolution = image->yResolution = resolution;
        image->planes[0].xResolution = image->planes[0].yResolution = resolution;
    }
    // When the width is unchanged and no area is given, the pixels stay as read and just the
    // resolution may differ.
    if (newWidth != image->width || area != nullptr) {
        // The area is given in percent of the image: left 25 and right 75 of a 1600-pixel width
        // select columns 400 to 1200.
        ShortRect pixels(0, 0, image->width, image->height);
        if (area != nullptr)
            pixels = ShortRect(static_cast<int16_t>(area->left * image->width / 100),
                               static_cast<int16_t>(area->top * image->height / 100),
                               static_cast<int16_t>(area->right * image->width / 100),
                               static_cast<int16_t>(area->bottom * image->height / 100));
        // The scale relates to the whole image, not to the area. With 1600 pixels asked down to
        // 800, a cropped part 800 wide ends up 400 wide.
        const double scale = static_cast<double>(newWidth) / image->width;
        // A narrow area can shrink to nothing when its percentages are cut to whole pixels; such
        // an area is refused.
        if (pixels.right <= pixels.left || pixels.bottom <= pixels.top ||
            ResampleBasePlane(image, pixels, scale, resolution) != 0) {
            FreeBasePixels(image);
            return -1;
        }
    }
    return 0;
}

int ImageEntry::GetPageCount()
{
    // An entry not looked at yet goes by its extension.
    if (fileType_ == kFileTypeUnknown)
        SetTypeFromExtension();
    // A .PCX and a .DCX file share one type code, so the PCX type is asked for its page table as
    // well.
    if (fileType_ != kFileTypeTiff && fileType_ != kFileTypePcx)
        return 1;
    if (!OpenFile(kEntryOpenRead | kEntryOpenDenyWrite))
        return 1;
    const int pages = fileType_ == kFileTypeTiff ? CountTiffPages(GetFileHandle()) : CountDcxPages(GetFileHandle());
    CloseFile();
    // A count of zero or below is reported as one page, so callers can rely on at least 1.
    return pages > 0 ? pages : 1;
}

// Out-of-range indexes are moved to the nearest bound, without regard to the file's real page
// count. The bound also keeps page_ + 1 within 16 bits.
void ImageEntry::SelectPage(int index) { page_ = static_cast<int16_t>(std::clamp(index, 0, 1022)); }

// ---- ImageFileEntry ------------------------------------------------------------

ImageFileEntry::ImageFileEntry() { SetKind(kEntryKindPhotoPage); }

ImageFileEntry::ImageFileEntry(const char* path) : ImageFileEntry() { SetFileName(path); }

// Decides by the file's header alone, and the extension plays no part.
int ImageFileEntry::IdentifyFile()
{
    if (!OpenFile(kEntryOpenRead))
        return 0;
    const int identified = IsTemplateFile(GetFileHandle());
    CloseFile();
    return identified;
}

// Hands on the block and the outputs as the template reader sets them; the file is closed before
// the block is returned.
HGLOBAL ImageFileEntry::GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth)
{
    if (!OpenFile(kEntryOpenRead))
        return nullptr;
    HGLOBAL bits = ReadTemplateThumbnail(GetFileHandle(), width, rowBytes, height, depth);
    CloseFile();
    return bits;
}
