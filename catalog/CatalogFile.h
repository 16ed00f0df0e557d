// A catalog or collection file ("Cat!", CatalogRecords.h) as the media entry
// of kind 6: up to 999 entries, each a 1,601-byte record with a JPEG
// thumbnail of at most 4,096 bytes, in the order they were added; one
// description text and one sound annotation for the whole file. Contact
// sheets, catalog documents, the collection dialogs and the clipboard reach
// catalog files only through this class.
//
// The file is opened for each operation and closed at its end. Entry
// indexes are places in a table of 999 that a load fills in chain order and
// an add fills at its lowest free place, so an index stays the entry's
// until the entry is deleted.
//
// Nothing is lost when a write fails: a change inside the file writes the
// entry's slot, then the links of the chain, then the header, and a failed
// write puts back every byte it changed and the old length. A slot that an
// interrupted add left at the end of the file is passed over by the load
// and cut off by the next change. Saving under another name writes a
// temporary file in the target's folder and renames it over the target.
//
//   CatalogFile catalog;
//   catalog.OpenCatalog(&path, 0);
//   if (catalog.IsCatalogValid())
//       int index = catalog.AddFile(entry, "note", 1);   // >= 0, or -1 .. -4
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "catalog/CatalogRecords.h"
#include "model/MediaFile.h"
#include "services/DynString.h"

// Results of the adds and of CopyEntryTo, besides an index (add) or 0.
constexpr int kCatalogAppendFailed = -1; // a write at the end of the file failed
constexpr int kCatalogFailed = -2;       // not opened or read, table full, header not written
constexpr int kCatalogDuplicate = -3;    // the path is in the catalog already
constexpr int kCatalogNoMemory = -4;     // the path could not be copied

// The resource library's save-as progress caption and placeholder bitmap.
constexpr unsigned kCatalogSaveProgressString = 5178;
constexpr int kCatalogPlaceholderBitmap = 16002;
constexpr int kCatalogPlaceholderSide = 64;
// The message of a recorded annotation that does not fit the sound area.
constexpr const char* kCatalogSoundTooLongMessage = "Sound annotations must be less than 256K.";

// One place of the entry table; free while `offset` is 0.
struct CatalogEntrySlot {
    int32_t offset = 0;
    HGLOBAL cachedThumbnail = nullptr;
    int16_t thumbnailWidth = 0;
    int16_t thumbnailRowBytes = 0;
    int16_t thumbnailRows = 0;
    int16_t thumbnailDepth = 0;
    int32_t jpegLength = 0;
    std::unique_ptr<DynString> path;
};

class CatalogFile : public MediaFile {
public:
    CatalogFile();
    ~CatalogFile() override;

    // Also makes the object valid, closed and not deleted on close.
    void SetPath(const FilePath& path) override;
    // CheckHeader: whether the file is a catalog this class reads.
    int IdentifyFile() override;
    // Bitmap 16002 (64 x 64) centred in the rectangle, which becomes the
    // drawn one; the hatched placeholder when the bitmap is missing.
    void DrawEntryPlaceholder(ImageWindowRecord* display, RECT* rect) override;

    // With a path, opens that file; without one, creates a temporary
    // catalog (MakeTempCatalogPath, CreateCatalogAt). Then loads it (the
    // header alone with headerOnly); the valid flag.
    virtual int OpenCatalog(const FilePath* path, int headerOnly);
    virtual CatalogFile* AsCatalogFile() { return this; }
    // CheckHeader, and not valid after a failed load until the next path.
    virtual int IsCatalogValid();
    // Whether the file's header and length are those of a catalog (the file
    // is read only while it is not open); sets the valid flag.
    virtual int CheckHeader();
    virtual int16_t GetSlotCount() { return header_.slotCount; }
    virtual int16_t GetEntryCount() { return header_.entryCount; }
    virtual int16_t GetThumbnailWidth() { return header_.thumbnailWidth; }
    virtual int16_t GetThumbnailHeight() { return header_.thumbnailHeight; }
    // A new moveable block (rows x row bytes) of the entry's thumbnail,
    // which the caller frees; null without a thumbnail or on any failure.
    virtual HGLOBAL GetEntryThumbnail(int index, int16_t* width, int16_t* rowBytes, int16_t* rows, int16_t* depth);
    virtual void DropThumbnailCache(int index);
    // Replaces the thumbnail; 1 when written. A thumbnail of more than 96 x
    // 96 pixels loses its last rows; one that codes to more than 4,096
    // bytes even at the lowest quality leaves the entry without one.
    virtual int SetEntryThumbnail(int index, const void* bits, int16_t width, int16_t rowBytes, int16_t rows,
                                  int16_t depth);
    virtual int HasEntryThumbnail(int index);
    // A new entry of the record's kind with the record's path (and, for
    // images, the record's image facts), owned by the caller; null when it
    // cannot be made.
    virtual MediaFile* MakeEntryObject(int index);
    // The stored path's extension: the dot and up to three characters, the
    // first in the low byte; 0 without one.
    virtual DWORD GetEntryExtension(int index);
    // The file-type code of the record; 0x8000 when it cannot be read.
    virtual int16_t GetEntryFileType(int index);
    // Record fields; 0 when the record cannot be read.
    virtual DWORD GetEntryFileSize(int index);
    virtual time_t GetEntryAddedTime(int index);
    virtual time_t GetEntryChangedTime(int index);
    // The short date, a blank and the time with seconds, local time.
    virtual char* GetEntryCreatedText(int index, char* buffer, size_t size);
    virtual time_t GetEntryCreatedTime(int index);
    // The record's path; empty when it cannot be read.
    virtual DynString GetEntryPath(int index);
    virtual DynString GetEntryPathCopy(int index);
    // The drive letter of a path that starts with one ("C" of "C:\x");
    // empty for the paths of this system, which have none.
    virtual DynString GetEntryDriveLetter(int index);
    virtual char* GetEntryModifiedText(int index, char* buffer, size_t size);
    virtual time_t GetEntryModifiedTime(int index);
    // A new string the caller owns; null when the record cannot be read.
    virtual DynString* GetEntryText(int index);
    // A new empty file "CATxxxxxx" in the contact sheets' temporary folder
    // (SetCatalogTempFolder); 1 and its path, or 0.
    virtual int MakeTempCatalogPath(FilePath& out);
    // 1 when a live entry has exactly the file's path (paths that differ
    // only in case name two files here).
    virtual int ContainsFile(MediaFile* file);
    // Adds an entry at the end of the order: its index (0 to 998), or -1
    // to -4. Paths of 260 bytes or more are refused (-2); the text is cut
    // to 256 bytes.
    virtual int AddEntryRecord(MediaFile* file, const char* text, const void* bits, int16_t width,
                               int16_t rowBytes, int16_t rows, int16_t depth, time_t created, time_t modified,
                               DWORD size);
    // The same with the file's own times and size.
    virtual int AddEntryWithBits(MediaFile* file, const char* text, const void* bits, int16_t width,
                                 int16_t rowBytes, int16_t rows, int16_t depth);
    // The same with the file's thumbnail: the one it holds, else the one
    // its file keeps, else (with buildThumbnail) one made from the picture.
    virtual int AddFile(MediaFile* file, const char* text, int buildThumbnail);
    // 1 when the entry's slot became free.
    virtual int DeleteEntry(int index);
    // Rewrites the record from the file (times, size, kind, type, image
    // facts, path); 1 when written.
    virtual int RefreshEntry(int index, MediaFile* file);
    // 1 when written; null clears the text.
    virtual int SetEntryText(int index, const DynString* text);
    // Writes the catalog's entries (in table order, no free records), its
    // description and its sound annotation to the path and goes on with
    // that file: 1 when the copy was written and loaded. A catalog made by
    // the system itself is deleted then.
    virtual int SaveCatalogAs(const FilePath& path);
    // Appends a copy of the entry (record and thumbnail) to the target: 0,
    // or -1 to -4 (-2 when the target holds 999 entries).
    virtual int CopyEntryTo(int index, CatalogFile* target);
    // Closes the file when it is open; with deleteFile also deletes it and
    // clears the delete-on-close flag.
    virtual void CloseCatalog(int deleteFile);
    virtual int CreateCatalogAt(const FilePath& path);
    // A new empty catalog at the path (an existing file is replaced);
    // non-zero on success. The object is then valid and deleted on close.
    virtual int CreateCatalog();
    // Opens the file for reading and writing unless it is open.
    virtual int EnsureOpen();

    // Reads the header and, unless headerOnly, the entry chain; a file that
    // is open is not read again. The valid flag.
    int LoadCatalog(int headerOnly);
    void GetDescription(DynString& out);
    // Keeps a copy (cut to 256 bytes) and writes the header when the file
    // opens.
    void SetDescription(const DynString& text);
    // A wave output device exists and an annotation is stored.
    int HasSoundAnnotation();
    // Plays the annotation through the installed sound calls and returns
    // when it has played: 1, or 0 without device, annotation or memory.
    int PlaySoundAnnotation();
    // Records an annotation through the installed sound calls (at most 10
    // seconds); a recording of at most 262,144 bytes replaces the
    // annotation at once, a longer one is refused with a message. 0 without
    // a device or sound area, else 1.
    int LoadSoundAnnotation();

    int32_t GetSoundLength() const { return header_.soundLength; }
    int GetDeleteOnClose() const { return deleteOnClose_; }
    // Keeps the file open for reading until the catalog closes, so that a
    // walk over many entries does not open it for each; 1 when open.
    int HoldOpenForReading() { return OpenForReading() ? 1 : 0; }
    // The entry's whole record in one read; 1 when read.
    int GetEntryRecord(int index, CatalogEntryRecord* record) { return ReadRecordOf(index, record) ? 1 : 0; }
    // Makes the open file one the catalog deletes when it closes (a save
    // that could not put it in place leaves it a temporary catalog).
    void SetDeleteOnClose(int flag) { deleteOnClose_ = flag; }
    // The table place of a live entry, null for a free or invalid index.
    const CatalogEntrySlot* GetEntrySlot(int index) const;

private:
    // What one change of the file replaced: the header as it was, the
    // file's length and the old bytes under each write. Unless the change
    // is committed, its end writes them all back (the last first) and cuts
    // the file to the old length. Writing back may fail where the write
    // itself could not be done; the bytes there were never changed then.
    class Change {
    public:
        explicit Change(CatalogFile& file);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

        // Keeps the bytes a write at `offset` is about to replace.
        bool Remember(int32_t offset, int32_t count);
        void Commit() { committed_ = true; }

    private:
        struct Saved {
            int32_t offset;
            std::vector<uint8_t> bytes;
        };
        CatalogFile& file_;
        CatalogHeader header_;
        int64_t length_;
        std::vector<Saved> saved_;
        bool committed_ = false;
    };

    enum class Loaded { No, HeaderOnly, Entries };

    bool OpenForReading();
    bool ReadAt(int32_t offset, void* buffer, int32_t count);
    bool WriteAt(int32_t offset, const void* buffer, int32_t count);
    int64_t CurrentFileSize();
    int32_t SlotBase() const;
    int32_t ExpectedFileSize() const;
    bool IsSlotOffset(int32_t offset) const;
    // Reads and checks the header and the length: 1 and the header.
    bool ReadCheckedHeader(CatalogHeader* out);
    bool WalkEntryChain();
    void ClearTable();
    int LowestFreePlace() const;
    bool HasPath(const char* path) const;
    bool IsLiveIndex(int index) const;
    bool ReadRecordOf(int index, CatalogEntryRecord* record);
    int ReadEntryRecord(int32_t offset, CatalogEntryRecord* record);
    int WriteEntryRecord(int32_t offset, const CatalogEntryRecord& record);
    int WriteCatalogHeader();
    // Cuts off what an interrupted add left behind the last slot, with the
    // last entry's link to it.
    bool CutTail();
    // The free slot an add can take: its offset and the next free one, or
    // false when the free chain does not lead to a free record.
    bool TakeFreeSlot(int32_t* slot, int32_t* nextFree);
    bool LinkEntryAtTail(CatalogEntryRecord* record, int32_t offset);
    bool WriteThumbnailBlock(int32_t offset, const uint8_t* block);
    void FillRecordFromFile(CatalogEntryRecord* record, MediaFile* file);
    // Codes the bits into the work buffer: the thumbnail fields of the
    // record, or false when the coder failed.
    bool CodeThumbnail(const void* bits, int16_t width, int16_t rowBytes, int16_t rows, int16_t depth,
                       CatalogEntryRecord* record);
    bool WriteSoundAnnotation(const uint8_t* bytes, int32_t length);
    bool ReadSoundAnnotation(std::vector<uint8_t>* bytes);
    bool HasSoundArea() const { return header_.soundOffset != 0; }
    bool CanChange() const { return valid_ && loaded_ == Loaded::Entries; }

    CatalogHeader header_;
    bool open_ = false;
    bool openWritable_ = false;
    int valid_ = 0;
    bool loadFailed_ = false;
    int deleteOnClose_ = 0;
    Loaded loaded_ = Loaded::No;
    std::vector<CatalogEntrySlot> table_;
    // The JPEG block of the thumbnail being written.
    std::vector<uint8_t> workBuffer_;
    // The change in progress: what its writes replaced.
    Change* change_ = nullptr;
};

// ---- Calls of the layers above ----------------------------------------------------------

// The factory's catalog maker (SetMediaEntryMakers): a new CatalogFile for
// the path when its file is a catalog, else null.
MediaFile* MakeCatalogEntry(const char* path);

// Where temporary catalogs are made: the contact sheets' temporary folder,
// which the application sets at start-up (with a trailing '/'); the
// system's temporary folder until then.
void SetCatalogTempFolder(const std::string& folder);
std::string GetCatalogTempFolder();

// Playing and recording annotations, installed by the sound subsystem.
struct CatalogSoundCalls {
    // Plays a whole WAV file held in memory and returns when it has played.
    void (*playWave)(const uint8_t* bytes, size_t size) = nullptr;
    // Runs the sound recorder set to record into a temporary file and to
    // stop after 10 seconds: IDOK and that file's path, or another answer.
    int (*recordAnnotation)(std::string* recordedPath) = nullptr;
};
// Null takes them away: playing then plays nothing and recording cancels.
void SetCatalogSoundCalls(const CatalogSoundCalls* calls);

// The entries of movie and sound records, made by their subsystem; a
// plain entry of the kind until it installs them.
struct CatalogEntryMakers {
    MediaFile* (*movie)() = nullptr;
    MediaFile* (*sound)() = nullptr;
};
void SetCatalogEntryMakers(const CatalogEntryMakers* makers);
