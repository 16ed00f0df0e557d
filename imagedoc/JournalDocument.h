// What every image document holds: one image, the journal of operations
// applied to it and the description of the file it came from. A journal
// document is made around an image that exists (a new image, an image
// handed over by another window) or from a media entry, whose file is read
// into the image when the document loads it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

class JournalOperationRecord;
class MediaFile;
struct ImageDescriptorRecord;
struct ImageSizeRequest;
struct ShortRect;

// The source file as the journal document recorded it.
struct JournalSourceInfo {
    char path[260] = {};
    uint32_t size = 0;
    uint32_t lastWriteTime = 0; // seconds since 1 January 1970
    uint8_t discIdentity[12] = {};
    int16_t fileType = 0;
    int32_t fileOptions = 0;
    int16_t extraDataFlag = 0;
};

class JournalDocument {
public:
    // A document with a new empty image record attached to a new, recording
    // operation list; not ready (status -1).
    JournalDocument();
    // Deletes the list; frees the image's pixels when they were loaded, its
    // selection outline, the saved text-object block and the image record.
    ~JournalDocument();
    JournalDocument(const JournalDocument&) = delete;
    JournalDocument& operator=(const JournalDocument&) = delete;

    // The factories answer null only when memory runs out; a document that
    // could not be made ready has a status other than 0.
    //
    // From the entry of an image file: status 0 when the entry's file opened
    // and its description was taken.
    static JournalDocument* ConstructFromEntry(MediaFile* entry);
    // From the entry of a journal file: the status is ReadJournalFile's, -1
    // when the file does not open.
    static JournalDocument* ConstructFromJournalFile(MediaFile* entry);
    // The same from a journal file open for reading at its start.
    static JournalDocument* ConstructFromFileHandle(HFILE file);
    // Around an existing image (taken over), or around an independent copy
    // of it when `clone` is set; its pixels count as loaded. Status 0, or -1
    // when the copy could not be made.
    static JournalDocument* ConstructFromImage(ImageDescriptorRecord* image, bool clone);

    // A new document copied from this one: the source description, the
    // version, the reference and recorded sizes, the operations and, when
    // the pixels are loaded, an independent copy of the image (else a new
    // empty record). Null when memory runs out; status -1 when a part could
    // not be copied.
    JournalDocument* Clone() const;

    // An independent copy of an image (model/ImageRecordClone.h).
    static ImageDescriptorRecord* CloneImageRecord(const ImageDescriptorRecord* image);

    // 0 ready, -1 not ready or failed, -2 a malformed journal file.
    int16_t GetStatus() const { return status_; }
    ImageDescriptorRecord* GetImage() const { return image_; }
    JournalOperationRecord* GetOperationList() const { return list_; }
    const JournalSourceInfo& GetSourceInfo() const { return source_; }
    // The source description as it is stored (JournalSourceBlock.h).
    void GetSourceBlock(uint8_t block[1313]) const;
    // The size the stored image size is expressed against, and the image
    // size recorded; both 256 x 256 until an image is loaded.
    int16_t GetReferenceWidth() const { return referenceWidth_; }
    int16_t GetReferenceHeight() const { return referenceHeight_; }
    int16_t GetRecordedWidth() const { return recordedWidth_; }
    int16_t GetRecordedHeight() const { return recordedHeight_; }
    bool ArePixelsLoaded() const { return pixelsLoaded_ != 0; }
    int16_t GetMajorVersion() const { return majorVersion_; }
    int16_t GetMinorVersion() const { return minorVersion_; }
    const char* GetTagField() const { return tag_; }
    const char* GetLabelField() const { return label_; }
    uint32_t GetTimeValue() const { return timeValue_; }
    // The thumbnail a journal file holds (all 0 when none).
    void GetThumbnailInfo(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth) const;
    // Reads the thumbnail's bytes per row x height bytes from the journal
    // file into the buffer: 0, or -2 when the file holds fewer.
    int16_t ReadThumbnailPixels(void* buffer, HFILE file) const;
    // The image size in journal units against the reference size (from the
    // loaded image, else the recorded size) and the full scale, 24576.
    void GetJournalSize(int32_t* widthUnits, int32_t* heightUnits, int32_t* full) const;
    // The saved text-object block (null when none), kept while the image is
    // not loaded.
    HGLOBAL GetSavedTextBlock() const { return savedTextBlock_; }
    bool IsMadeFromImage() const { return madeFromImage_ != 0; }

    // Takes the description of the entry's file (path, size, last write
    // time, file type and options); 0 when the file does not open.
    int ReadEntryInfo(MediaFile* entry);
    // Whether the entry's file can be read as the recorded source: a file
    // the application relocates (the entry, and the recorded path, take the
    // new place) or one that opens; a Photo CD file must also lie on the
    // disc recorded. 1 available, 0 not.
    int VerifySourceFile(MediaFile* entry);
    // Reads a journal file open at its start: the header, the operation
    // items (the list replaced) and the text-object block, and describes
    // the image from the recorded source. 0; -2 for a file that is not a
    // journal or ends early; -1 when memory runs out for the items.
    int16_t ReadJournalFile(HFILE file);
    // Writes the journal file to the open file: the header, a thumbnail of
    // the loaded image when asked for, the items and the text-object block.
    // 0, or -3 on a short write (the file left as far as it was written).
    int16_t WriteJournalFile(HFILE file, int withThumbnail);
    // Loads the image: a document made around an image has it already (0,
    // or -1 when its pixels are not loaded or it cannot get a selection
    // outline); any other reads the recorded source file through an image
    // entry with the area, resolution kind and size request (at full size
    // when there are operations), replays the operations on it and restores
    // the saved text objects. Loading stops the list's recording. 0, -12345
    // when the source is not available or a replay failed or was cancelled
    // (the image keeps what replayed), or the reader's negative status.
    int16_t LoadImageAndReplay(const ShortRect* area, int resolutionKind, const ImageSizeRequest* request);

private:
    struct NoImage {};
    explicit JournalDocument(NoImage);
    void FreeLoadedPixels();
    void MakeThumbnail(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth, HGLOBAL* pixels);
    void DescribeImageFromSource();

    int16_t status_ = -1;
    int32_t madeFromImage_ = 0;
    JournalSourceInfo source_;
    std::string sourcePath_; // whole, where source_.path may be cut to its field
    int sourcePage_ = 0;     // the page of a multi-page source
    int16_t majorVersion_ = 1;
    int16_t minorVersion_ = 2;
    char tag_[32] = {};
    char label_[256] = {};
    uint32_t timeValue_ = 0;
    int16_t thumbnailWidth_ = 0;
    int16_t thumbnailRowBytes_ = 0;
    int16_t thumbnailHeight_ = 0;
    int16_t thumbnailDepth_ = 0;
    int32_t headerLength_ = 1783; // of the file read: its thumbnail follows
    JournalOperationRecord* list_ = nullptr;
    ImageDescriptorRecord* image_ = nullptr;
    int32_t pixelsLoaded_ = 0;
    HGLOBAL savedTextBlock_ = nullptr;
    int16_t referenceWidth_ = 256;
    int16_t referenceHeight_ = 256;
    int16_t recordedWidth_ = 256;
    int16_t recordedHeight_ = 256;
};
