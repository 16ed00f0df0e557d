// Media-file entries: every file the program opens, lists or catalogs is
// reached through one entry, which owns the stream its file is opened,
// read and written through, keeps the entry kind and caches a thumbnail.
// Subclasses identify their own format, make their own thumbnails and, for
// images, open their files into image records.
//
// The virtual operations keep one fixed order, which the subclasses of the
// other subsystems (catalogs, movies, sounds) rely on; add new ones at the
// end. The image documents sit below this folder: they reach entries only
// through pointers and make image entries through NewImageEntry
// (imagedoc/FileFormatCalls.h), never by constructing them.
//
//   entry->IdentifyFile();                 // the format, or 0
//   entry->DrawThumbnail(&display, &rect);  // thumbnail, or the placeholder
//   entry->OpenIntoImage(image, nullptr, 0, nullptr);
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "platform/win/WinTypes.h"
#include "services/CFileStream.h"
#include "services/FilePath.h"

class DynString;
class ImageEntry;
class LoadedImageEntry;
struct ImageDescriptorRecord;
struct ImageWindowRecord;
struct ShortRect;

// Entry kinds.
constexpr int32_t kEntryKindPalette = 0;
constexpr int32_t kEntryKindImage = 1;
constexpr int32_t kEntryKindPhotoPage = 5;
constexpr int32_t kEntryKindCatalog = 6;
constexpr int32_t kEntryKindSlideShow = 7;
constexpr int32_t kEntryKindJournal = 8;
constexpr int32_t kEntryKindMovie = 12;
constexpr int32_t kEntryKindSound = 13;

// Open modes of OpenFile (the framework's file flags).
constexpr UINT kEntryOpenRead = 0x0000;
constexpr UINT kEntryOpenReadWrite = 0x0002;
constexpr UINT kEntryOpenDenyWrite = 0x0020;
constexpr UINT kEntryOpenCreate = 0x1000;

// The placeholder's text in the resource library.
constexpr UINT kEntryPlaceholderString = 11101;
// The side of the fitted thumbnail GetFittedThumbnail makes.
constexpr int kEntryFittedSide = 96;

// Results of FitThumbnail besides 0 (fitted) and -1 (out of memory).
constexpr int kThumbnailNone = 1;
constexpr int kThumbnailDibFailed = 254;

// A thumbnail reduced for one drawing: rows packed without gaps, 3 bytes a
// pixel (red, green, blue) at depth 24, one grey byte at depth 8.
struct FittedThumbnailInfo {
    int16_t width = 0;
    int16_t height = 0;
    int16_t rowBytes = 0;
    int16_t depth = 0;
    uint8_t* pixels = nullptr;
};

// What an opening asks for when the image is to be made a certain size:
// the mode (0 none, 1 fit both sides, other values fit the longer side),
// the resolution in dots per inch, whether that resolution is kept, and the
// size in pixels.
struct ImageSizeRequest {
    int32_t mode = 0;
    uint16_t resolution = 0;
    int32_t keepResolution = 0;
    int16_t width = 0;
    int16_t height = 0;
};

// Resolution kinds of OpenIntoImage.
constexpr int kResolutionNormal = 0;
constexpr int kResolutionPreferred = 1;
constexpr int kResolutionRequested = 2;

class MediaFile {
public:
    MediaFile();
    virtual ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    virtual void SetPath(const FilePath& path);
    virtual void AssignPath(const FilePath& path);
    virtual void SetFileName(const char* name);
    virtual void FreeAttachedBlock();
    virtual void ReleaseCaches();
    // Frees the thumbnail bits and clears the tried flag, so that the next
    // drawing asks the subclass again.
    virtual void FreeThumbnail();
    virtual void FreeThumbnailImage();
    virtual BOOL FileExists();
    virtual int32_t GetTag();
    virtual int ReservedQuery1(int32_t value);
    virtual int ReservedQuery2(int32_t value);
    virtual int ReservedQuery3();
    virtual time_t GetFileTimeC();
    virtual time_t GetFileTimeB();
    virtual const char* GetPathText();
    virtual const char* GetStreamPathText();
    virtual FileReferenceRecord* CopyFileReference(FileReferenceRecord* out);
    virtual int32_t GetKind();
    virtual CFileStream& GetFileStream();
    virtual DynString& GetPathString(DynString& out);
    virtual FilePath& GetPath(FilePath& out);
    virtual DWORD GetFileSize();
    virtual HFILE GetFileHandle();
    virtual DWORD GetFileExtension();
    virtual time_t GetFileTimeA();
    virtual DynString& GetPathTextString(DynString& out);
    virtual BOOL GetFileReference(FileReferenceRecord* out);
    virtual int32_t SetTag(int32_t tag);
    virtual void SetPathText(const char* text);
    virtual void SetKind(int32_t kind);
    virtual void ReplacePathText(const char* text);
    virtual void SetPathObject(const FilePath& path);
    virtual int GetStreamError();
    virtual HGLOBAL GetAttachedBlock();
    // The entry frees the block it is given (and any block it held before).
    virtual void SetAttachedBlock(HGLOBAL block);
    // Hands the block over to the caller, who frees it; the entry holds none.
    HGLOBAL DetachAttachedBlock()
    {
        HGLOBAL block = attachedBlock_;
        attachedBlock_ = nullptr;
        return block;
    }
    virtual void CloseFile();
    virtual void DeleteFile();
    // 0 when the file cannot be opened.
    virtual BOOL OpenFile(UINT mode);
    virtual UINT ReadFromFile(void* buffer, UINT count);
    // -1 seeks to the end, 0 to the start (answering 0), anything else to
    // that position.
    virtual LONG SeekFile(LONG position);
    // 1 when the file opens for reading (it is closed again).
    virtual int IdentifyFile();
    virtual UINT WriteToFile(const void* buffer, UINT count);
    // Opens the file into a new image, makes it 24-bit and hands it to the
    // catalog's thumbnail maker; 1, or 0 when the image cannot be opened.
    virtual int BuildThumbnail();
    virtual void DiscardThumbnail();
    // Draws the thumbnail fitted and centred in the rectangle through the
    // display record, or the placeholder: 0 when the thumbnail was drawn.
    virtual int DrawThumbnail(ImageWindowRecord* display, RECT* rect);
    // The hatched grey rectangle of the image's aspect ratio with string
    // 11101; the rectangle becomes the one drawn.
    virtual void DrawEntryPlaceholder(ImageWindowRecord* display, RECT* rect);
    virtual int DrawThumbnailOrBuild(ImageWindowRecord* display, RECT* rect, int build);
    virtual int ThumbnailWasDrawn(ImageWindowRecord* display, RECT* rect);
    virtual void FitRectToImage(RECT* rect);
    // The thumbnail fitted into 96 x 96 (the caller frees it with
    // FreeFittedThumbnail), or null.
    virtual HGLOBAL GetFittedThumbnail(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth);
    virtual int HasThumbnail();
    virtual void PrintEntryThumbnail(POINT position, int build);
    // Opens the file into the image record, with an area in percent of the
    // image (or none), a resolution kind (0 normal, 1 preferred, 2 as
    // requested) and a size request. An entry that holds no image answers -1.
    virtual int16_t OpenIntoImage(ImageDescriptorRecord* image, const ShortRect* area, int resolutionKind,
                                  const ImageSizeRequest* request);
    // A discardable block of row bytes x height bytes, or null.
    virtual HGLOBAL GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth);
    // Keeps a copy of the bits (depth 8 or 24) as the thumbnail, and stores
    // them as the picture's companion file when thumbnails are saved.
    virtual void SetThumbnailBits(const void* bits, int16_t width, int16_t rowBytes, int16_t height, int16_t depth);
    virtual int GetPageCount();
    virtual void SelectPage(int index);
    // The page SelectPage chose (0 for the first).
    virtual int GetSelectedPage() { return 0; }
    virtual int ReservedQuery4(int32_t value);
    virtual int ReservedQuery5(int32_t value);
    virtual int32_t GetThumbnailTried();
    virtual void FreeFittedThumbnail();
    virtual HGLOBAL MakeEntryThumbnailDib();
    // 0 with `info` filled and the rectangle made the fitted size centred
    // where it was; 1 with nothing to draw; 254 when the tiled thumbnail
    // could not be read; -1 out of memory.
    virtual int FitThumbnail(RECT* rect, FittedThumbnailInfo* info);
    virtual int ReservedTrue();
    virtual int ReservedQuery6(int32_t a, int32_t b, int32_t c);

    // A copy of the thumbnail the entry holds (HasThumbnail) in a new
    // moveable block the caller frees, with its sizes; null when it holds
    // none or memory is short.
    HGLOBAL GetThumbnail(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth);

    // Added after the shared operations by the image entries.
    virtual ImageEntry* AsImageEntry() { return nullptr; }
    virtual LoadedImageEntry* AsLoadedImageEntry() { return nullptr; }

    // Prints the entry into a box of a sheet on the page, in points: here
    // its thumbnail stepped down into the box as on the screen (never
    // enlarged) and centred; entries with an icon of their own print that
    // when they have no thumbnail.
    virtual void PrintEntryInBox(const RECT& box, int build);

    // The tiled thumbnail: set by a subclass that keeps its thumbnail in
    // tiled memory reserved under OwnerSerial.
    void SetThumbnailImage(const ImagePlaneDescriptor& plane);
    uint16_t OwnerSerial() const { return ownerSerial_; }
    HGLOBAL ThumbnailHandle() const { return thumbnailBits_; }

protected:
    CFileStream stream_;
    int32_t tag_ = 0;
    int32_t kind_ = kEntryKindPalette;
    int32_t subclassValues_[3] = {};
    int32_t thumbnailTried_ = 0;
    int16_t thumbWidth_ = 0;
    int16_t thumbRowBytes_ = 0;
    int16_t thumbHeight_ = 0;
    int16_t thumbDepth_ = 0;
    HGLOBAL thumbnailBits_ = nullptr;
    int16_t thumbnailImageFlag_ = 0;
    uint16_t ownerSerial_ = 0;
    ImagePlaneDescriptor thumbnailImage_;
    HGLOBAL fittedThumbnail_ = nullptr;
    HGLOBAL attachedBlock_ = nullptr;
};
