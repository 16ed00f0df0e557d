// A palette file: the floating colour palette's 256 entries kept in a file
// of their own, and loaded back into the colour palette and the active
// indexed image.
//
// Our own layout (written and read, little-endian):
//   0  4  magic 0x50616C21 (bytes "!laP")
//   4  2  256
//   6  2  number of entries n (256 when written), 1 to 256
//   8  4  1
//  12  4n entries: red, green, blue and the colour palette's fourth byte
// A directory layout is read too: magic 0x505A000B, a 16-bit record count,
// then records of (16-bit entry count, 16-bit chunk kind, 32-bit offset);
// a kind-2 record is a palette of 3-byte colours at its offset, and the one
// with the most entries (the first of equal counts) is taken.
//
//   PaletteFile file;
//   file.SetPalettePath(FilePath(path));
//   if (!file.LoadPalette()) ...   // nothing changed
#pragma once

#include <cstdint>

#include "model/MediaFile.h"

constexpr uint32_t kPaletteFileMagic = 0x50616C21;
constexpr uint32_t kPaletteDirectoryMagic = 0x505A000B;
constexpr uint16_t kPaletteFileHeaderWord = 256;
constexpr uint16_t kPaletteChunkKind = 2;
constexpr int kPaletteFileHeaderBytes = 12;
constexpr int kPaletteFileMaxEntries = 256;

class PaletteFile : public MediaFile {
public:
    PaletteFile();
    // Frees the entry buffer and closes the file.
    ~PaletteFile() override;

    // Opens the file only when it is not open yet; answers whether it is open.
    BOOL OpenFile(UINT mode) override;
    // Whether the file exists or was created (the ready flag).
    int IdentifyFile() override;

    // SetPalettePath, then the number of entries becomes `count`.
    virtual void SetPalettePathAndCount(const FilePath& path, int16_t count);
    // Sets the path; the entry is ready when the file opens for reading and
    // writing (it is closed again).
    virtual void SetPalettePath(const FilePath& path);
    virtual PaletteFile* AsPaletteFile() { return this; }
    // Closes the file when open; with `deleteFile` the file goes too.
    virtual void ClosePaletteFile(int deleteFile);

    // Writes the colour palette's 256 entries; 1 on success. A file this
    // save created is deleted again when the save fails.
    int SavePalette();
    // Reads the file (opened for reading only, so read-only media serve)
    // and hands its colours to the colour palette and the active indexed
    // image; 1 on success, 0 with no palette changed. Counts of 0 or above
    // 256 are refused.
    int LoadPalette();

    int16_t EntryCount() const { return entryCount_; }

private:
    bool ReadAt(uint32_t offset, void* buffer, uint32_t count);
    bool WriteAt(uint32_t offset, const void* buffer, uint32_t count);
    // Finds the entries of either layout: the count, where they lie and how
    // many bytes each takes. False when the file holds no usable palette.
    bool LocateEntries(uint16_t* count, uint32_t* offset, int* entryBytes);
    bool AllocateBuffer(uint32_t bytes);
    void FreeBuffer();

    int32_t open_ = 0;
    int32_t ready_ = 0;
    int32_t ourLayout_ = 0;
    HGLOBAL bufferHandle_ = nullptr;
    uint8_t* buffer_ = nullptr;
    uint32_t bufferBytes_ = 0;
    uint32_t dataOffset_ = 0;
    int16_t entryCount_ = 0;
};

// A palette file on the path loaded, or the colour palette saved into it;
// 1 on success. The image documents reach these through their file-layer
// calls.
int LoadPaletteFilePath(const char* path);
int SavePaletteFilePath(const char* path);
