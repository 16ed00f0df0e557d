// The slide-show file (".shw"): a 26-byte header, a table of 92-byte slide
// entries, and after them the stored pictures, each slide a thumbnail and a
// slide-size picture appended at the end of the file. The slide-show model
// keeps two of them, the show's own file and a temporary file that receives
// new slides until the show is saved; slides read and write their pictures
// and properties through it by slot number (SlideStore).
//
// Layout (little-endian):
//   header   0 "SSHW"  4 version 512  6 capacity  8 count  10 0  12 0
//            14 slide height  16 slide width  18 thumb height  20 thumb width
//            22 4 bytes 0
//   entry    0 flags (bit 0 in use, bit 1 picture compressed, bit 2
//            thumbnail compressed)  2 seconds  4 auto advance  6 transition
//            8 thumb size  12 thumb offset  16 picture size  20 picture offset
//            24 property2  28 0  32 caption (32)  64 property3 (2)
//            66 property4 (2)  68 property1  72 8 x 0  80 property5  84 8 x 0
//
// Every operation opens the file, works and closes it again. A file is
// taken only when its header, table and blocks all lie where they should;
// nothing read from it decides an allocation before it is checked against
// the file's size.
//
//   SlideShowContent temp;
//   temp.CreateTemporary(1000, 512, 384, 96, 72);
//   int16_t slot = temp.AllocateSlot();
//   temp.WritePicture(slot, bits, 512, 384);
//   temp.WriteTable();
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/MediaFile.h"
#include "slideshow/SlideItem.h"

struct ImageDescriptorRecord;

constexpr uint32_t kSlideFileHeaderBytes = 26;
constexpr uint32_t kSlideFileEntryBytes = 92;
constexpr uint16_t kSlideFileVersion = 512;
// The largest slide or thumbnail side a file may claim.
constexpr int16_t kSlideFileMaxSide = 4096;
// Entries of the model's temporary file.
constexpr int16_t kSlideTempCapacity = 1000;
// Entry flags.
constexpr uint16_t kSlideEntryInUse = 0x1;
constexpr uint16_t kSlideEntryPictureCompressed = 0x2;
constexpr uint16_t kSlideEntryThumbnailCompressed = 0x4;
// Statuses of the picture writes (string ids of the resource library).
constexpr int16_t kSlideStatusNoMemory = 13004;
constexpr int16_t kSlideStatusFileError = 13005;
// Modes.
constexpr int32_t kSlideFileTemporary = 0;
constexpr int32_t kSlideFileOpened = 1;
constexpr int32_t kSlideFileNamed = 2;
// The profile section that records the temporary files while they exist.
constexpr const char* kSlideTempSection = "SlideTemp";

struct SlideFileEntry {
    uint16_t flags = 0;
    int16_t seconds = 0;
    int16_t autoAdvance = 0;
    int16_t transition = 0;
    uint32_t thumbSize = 0;
    uint32_t thumbOffset = 0;
    uint32_t pictureSize = 0;
    uint32_t pictureOffset = 0;
    int32_t property2 = 0;
    char caption[32] = {};
    int16_t property3 = 0;
    int16_t property4 = 0;
    int32_t property1 = 0;
    int32_t property5 = 0;
};

// The entry's 92 bytes and back.
void EncodeSlideFileEntry(const SlideFileEntry& entry, uint8_t* bytes);
SlideFileEntry DecodeSlideFileEntry(const uint8_t* bytes);

class SlideShowContent : public MediaFile, public SlideStore {
public:
    SlideShowContent();
    // A temporary file is closed and removed from disk with its object.
    ~SlideShowContent() override;

    int IsValid() const { return valid_; }

    // ---- Opening and creating (each answers 1 and sets valid, or 0) --------
    // A new temporary file in the slide temporary folder with `capacity`
    // empty entries, recorded in the profile while it exists.
    int CreateTemporary(int16_t capacity, int16_t width, int16_t height, int16_t thumbWidth, int16_t thumbHeight);
    // A new named file whose header and table hold `count` entries.
    int CreateNamed(int16_t count, const char* path, int16_t width, int16_t height, int16_t thumbWidth,
                    int16_t thumbHeight);
    // Reads and checks the header and table of the file at `path` (or the
    // file's own path when null); the four sizes come back when asked.
    int Open(const char* path, int16_t* width = nullptr, int16_t* height = nullptr, int16_t* thumbWidth = nullptr,
             int16_t* thumbHeight = nullptr);
    // Closes the file; with `remove`, deletes it from disk and forgets its
    // profile record.
    void Close(int remove);

    // ---- Temporary files ------------------------------------------------------
    // A new empty file in the slide temporary folder, recorded in the
    // profile; 1 with its path.
    int MakeTempFile(std::string* path);
    void ForgetTempFile();

    // ---- Slots ---------------------------------------------------------------------
    int16_t GetUsed() const { return used_; }
    int16_t GetCapacity() const { return capacity_; }
    int16_t AllocateSlot() override;
    // 1 when the entry was free and is now in use.
    int AllocateSlotAt(int16_t slot);
    void FreeSlot(int16_t slot) override;
    int IsSlotUsed(int16_t slot) const;
    // Writes the entries up to the last one in use at offset 26 (files this
    // object created only); 1 when every byte was written.
    int WriteTable();
    const SlideFileEntry* GetEntry(int16_t slot) const;

    // ---- Pictures ------------------------------------------------------------------
    // 0, 13004 (no memory for the buffer) or 13005 (the file failed).
    int16_t WritePicture(int16_t slot, const uint8_t* bits, int16_t width, int16_t height) override;
    int16_t WriteThumbnail(int16_t slot, const uint8_t* bits, int16_t width, int16_t height) override;
    int ReadPicture(int16_t slot, uint8_t* bits, int16_t width, int16_t height) override;
    int ReadThumbnail(int16_t slot, uint8_t* bits, int16_t width, int16_t height) override;
    // Appends the bytes as the slot's stored form (compressed when the size
    // is not the raw size); 1 when all were written.
    int WritePictureRaw(int16_t slot, const uint8_t* buffer, uint32_t size);
    int WriteThumbnailRaw(int16_t slot, const uint8_t* buffer, uint32_t size);
    // The stored bytes as they are (the caller's buffer holds the entry's
    // size); 1 when all came.
    int ReadPictureRaw(int16_t slot, uint8_t* buffer);
    int ReadThumbnailRaw(int16_t slot, uint8_t* buffer);
    uint32_t GetPictureSize(int16_t slot) const;
    uint32_t GetThumbnailSize(int16_t slot) const;
    // A new moveable block of TW x TH x 3 bytes with the thumbnail; null on
    // any failure.
    HGLOBAL LoadThumbnailBits(int16_t slot);
    // The picture of a 24-bit image of the slide size, its rows read
    // through CopyPixels; 0, 13004 or 13005 as WritePicture.
    int16_t WritePictureImage(int16_t slot, ImageDescriptorRecord* image);
    // Reads the image's rows (width x 3 bytes each) into the buffer in
    // bands of at most 8 rows and 16384 bytes; 1 when all came.
    static int CopyPixels(ImageDescriptorRecord* image, uint8_t* buffer, uint32_t size);
    // The entry's display time, advance and transition; 1 for a slot in use.
    int GetTiming(int16_t slot, int16_t* seconds, int16_t* autoAdvance, int16_t* transition) const;
    int SetTiming(int16_t slot, int16_t seconds, int16_t autoAdvance, int16_t transition);
    int WriteProperties(int16_t slot, const SlideProperties& properties) override;
    int ReadProperties(int16_t slot, SlideProperties* properties) override;
    int CopyStoredPictures(int16_t slot, SlideStore* target, int16_t targetSlot) override;

    // ---- Compressed pictures ----------------------------------------------------------
    // Slides are stored raw; the JPEG operations stay for files that hold
    // compressed entries.
    virtual int CompressionEnabled() { return 0; }
    // Encodes W x H 24-bit rows as JPEG into the buffer (at most `capacity`
    // bytes); the stream's length, or 0 when it failed or did not fit.
    static uint32_t EncodeJpegPicture(const uint8_t* bits, int16_t width, int16_t height, uint8_t* buffer,
                                      uint32_t capacity);
    // Decodes a JPEG block of the file at `offset` into W x H x 3 bytes; 1
    // when the stream held exactly that image.
    int DecodeJpegBlock(uint32_t offset, uint32_t size, uint8_t* bits, int16_t width, int16_t height);

    // ---- Sizes --------------------------------------------------------------------------
    void SetSlideSize(int16_t width, int16_t height);
    void SetThumbnailSize(int16_t width, int16_t height);
    int16_t GetSlideWidth() const { return slideWidth_; }
    int16_t GetSlideHeight() const { return slideHeight_; }
    int16_t GetThumbWidth() const { return thumbWidth_; }
    int16_t GetThumbHeight() const { return thumbHeight_; }
    int32_t GetMode() const { return mode_; }
    int32_t GetTempKey() const { return tempKey_; }

    // The thumbnail of entry 0, for the entry's own drawing.
    HGLOBAL GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth) override;

protected:
    // The offset of a new block: the end of the open file; -1 when unknown.
    virtual int64_t AllocateSpace(uint32_t size);
    // Space of a block that could not be written; never reused.
    virtual void FreeSpace(uint32_t /*offset*/, uint32_t /*size*/) {}

private:
    void ResetFields();
    int WriteHeaderAndTable(int16_t count);
    // Appends a block and answers its offset, or -1; the file is open.
    int64_t AppendBlock(const uint8_t* buffer, uint32_t size);
    int16_t WriteBlock(int16_t slot, const uint8_t* bits, int16_t width, int16_t height, bool thumbnail);
    int ReadBlock(int16_t slot, uint8_t* bits, int16_t width, int16_t height, bool thumbnail);
    int WriteRawBlock(int16_t slot, const uint8_t* buffer, uint32_t size, bool thumbnail);
    int ReadRawAt(uint32_t offset, uint8_t* buffer, uint32_t size);

    int32_t valid_ = 0;
    int16_t capacity_ = 0;
    int16_t used_ = 0;
    int32_t open_ = 0;
    int32_t tempKey_ = 0;
    int16_t slideWidth_ = 0;
    int16_t slideHeight_ = 0;
    int16_t thumbWidth_ = 0;
    int16_t thumbHeight_ = 0;
    std::vector<SlideFileEntry> table_;
    int32_t mode_ = kSlideFileOpened;
    bool registered_ = false;
    std::vector<uint8_t> copyBuffer_;
};

// The temporary files registered in the profile and not yet released, over
// every slide-show file of the program.
int GetSlideTempFileCount();

// What a run of the program that ended without closing its slide shows (a
// crash, a kill) left behind: the temporary slide-show files its profile
// entries name are deleted and the entries go. Only regular files of this
// user whose names start with "SHW" are deleted; nothing happens while this
// run has temporary files of its own. Answers the number of files deleted.
int RemoveLeftoverSlideTempFiles();
