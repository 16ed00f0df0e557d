/*
 * Stores the colour palette in a file and brings it back, on top of MediaFile's open, seek, read
 * and write calls. A path is set first, which probes the file and leaves it closed. Saving builds
 * the complete file in memory and swaps it into place; loading opens the file, finds out which of
 * two layouts it has and expands the colours into a locked buffer of four-byte entries before
 * handing them on. The open flag decides whether a close reaches MediaFile, and the buffer lives
 * for the length of a load.
 */
#include "formats/PaletteFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "model/ActiveImagePalette.h"
#include "model/ColorPaletteEntries.h"
#include "platform/win/Memory.h"
#include "platform/win/ReplacingFile.h"
#include "services/ByteOrder.h"

namespace {

constexpr int kDirectoryHeaderBytes = 6;
constexpr int kDirectoryRecordBytes = 8;
constexpr int kStoredEntryBytes = 4;
constexpr int kChunkEntryBytes = 3;

// A count of 0 is no palette, and one above 256 would overrun the fixed buffers LoadPalette fills,
// so both are turned down before a size is computed from the count.
bool UsableCount(uint32_t count) { return count >= 1 && count <= kPaletteFileMaxEntries; }

} // namespace

PaletteFile::PaletteFile() = default;

PaletteFile::~PaletteFile()
{
    // Both calls do nothing after a finished load, since they test the handle and the open flag;
    // the 0 keeps the file on disk.
    FreeBuffer();
    ClosePaletteFile(0);
}

BOOL PaletteFile::OpenFile(UINT mode)
{
    // A file that is already open keeps the mode it was opened with.
    if (!open_)
        open_ = MediaFile::OpenFile(mode) ? 1 : 0;
    return open_;
}

int PaletteFile::IdentifyFile() { return ready_; }

void PaletteFile::SetPalettePathAndCount(const FilePath& path, int16_t count)
{
    SetPalettePath(path);
    entryCount_ = count;
}

void PaletteFile::SetPalettePath(const FilePath& path)
{
    // Closing comes before the path changes; otherwise the open flag would carry over and OpenFile
    // would skip opening the new file.
    ClosePaletteFile(0);
    SetPath(path);
    ready_ = 0;
    if (OpenFile(kEntryOpenReadWrite)) {
        ready_ = 1;
        ClosePaletteFile(0);
    }
}

void PaletteFile::ClosePaletteFile(int deleteFile)
{
    // Clearing the flag lets a second call skip the close. Deletion follows the close and happens
    // even when the file was not open.
    if (open_) {
        MediaFile::CloseFile();
        open_ = 0;
    }
    if (deleteFile)
        MediaFile::DeleteFile();
}

bool PaletteFile::ReadAt(uint32_t offset, void* buffer, uint32_t count)
{
    // Offsets can come from a directory record, and one above LONG's maximum could turn negative
    // in the cast.
    if (offset > static_cast<uint32_t>(std::numeric_limits<LONG>::max()))
        return false;
    if (SeekFile(static_cast<LONG>(offset)) != static_cast<LONG>(offset))
        return false;
    // A short read counts as failure, so a partly filled buffer is not taken for data.
    return ReadFromFile(buffer, count) == count;
}

bool PaletteFile::WriteAt(uint32_t offset, const void* buffer, uint32_t count)
{
    if (SeekFile(static_cast<LONG>(offset)) != static_cast<LONG>(offset))
        return false;
    return WriteToFile(buffer, count) == count;
}

bool PaletteFile::AllocateBuffer(uint32_t bytes)
{
    FreeBuffer();
    bufferHandle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (bufferHandle_ == nullptr)
        return false;
    buffer_ = static_cast<uint8_t*>(GlobalLock(bufferHandle_));
    if (buffer_ == nullptr) {
        FreeBuffer();
        return false;
    }
    bufferBytes_ = bytes;
    return true;
}

void PaletteFile::FreeBuffer()
{
    // AllocateBuffer also comes here when GlobalLock failed; the handle is then freed without an
    // unlock.
    if (bufferHandle_ != nullptr) {
        if (buffer_ != nullptr)
            GlobalUnlock(bufferHandle_);
        GlobalFree(bufferHandle_);
    }
    bufferHandle_ = nullptr;
    buffer_ = nullptr;
    bufferBytes_ = 0;
}

int PaletteFile::SavePalette()
{
    uint8_t header[kPaletteFileHeaderBytes] = {};
    PutLe32(header, kPaletteFileMagic);
    PutLe16(header + 4, kPaletteFileHeaderWord);
    PutLe16(header + 6, kPaletteFileMaxEntries);
    PutLe32(header + 8, 1);
    // 256 entries of 4 bytes make 1024, so with the 12 header bytes the file is 1036 bytes long.
    const uint32_t bytes = kPaletteFileMaxEntries * kStoredEntryBytes;
    std::vector<uint8_t> contents(header, header + sizeof header);
    contents.resize(sizeof header + bytes);
    GetColorPaletteEntries(contents.data() + sizeof header, kPaletteFileMaxEntries);

    // The whole file is written under a temporary name and takes the
    // palette's name only once it is complete: a failed save leaves the file
    // that was there (ours or another program's) as it was, and makes none.
    ClosePaletteFile(0);
    const char* path = GetPathText();
    vl::platform::ReplacingFile file;
    if (path == nullptr || !file.Begin(path))
        return 0;
    if (!file.WriteAll(contents.data(), contents.size()) || !file.Commit()) {
        file.Abandon();
        return 0;
    }
    // These fields change after Commit has succeeded, so a failed save leaves them as they were.
    ready_ = 1;
    entryCount_ = kPaletteFileMaxEntries;
    ourLayout_ = 1;
    dataOffset_ = kPaletteFileHeaderBytes;
    return 1;
}

bool PaletteFile::LocateEntries(uint16_t* count, uint32_t* offset, int* entryBytes)
{
    uint8_t header[kPaletteFileHeaderBytes] = {};
    if (ReadAt(0, header, sizeof header) && Le32(header) == kPaletteFileMagic &&
        Le16(header + 4) == kPaletteFileHeaderWord) {
        // Once magic and header word match, a bad count ends the search; the directory layout is
        // not tried.
        ourLayout_ = 1;
        *count = Le16(header + 6);
        *offset = kPaletteFileHeaderBytes;
        *entryBytes = kStoredEntryBytes;
        return UsableCount(*count);
    }
    ourLayout_ = 0;
    if (!ReadAt(0, header, kDirectoryHeaderBytes) || Le32(header) != kPaletteDirectoryMagic)
        return false;
    const uint16_t records = Le16(header + 4);
    // The record count has 16 bits, so this is at most 65535 * 8 = 524280 bytes.
    std::vector<uint8_t> directory(static_cast<size_t>(records) * kDirectoryRecordBytes);
    if (records == 0 || !ReadAt(kDirectoryHeaderBytes, directory.data(), static_cast<uint32_t>(directory.size())))
        return false;
    bool found = false;
    for (uint16_t i = 0; i < records; ++i) {
        const uint8_t* record = directory.data() + static_cast<size_t>(i) * kDirectoryRecordBytes;
        if (Le16(record + 2) != kPaletteChunkKind)
            continue;
        const uint16_t entries = Le16(record);
        // `found` makes the first match count whatever the caller put in *count. With counts 16,
        // 256 and 256 the second record is kept, as the third is not greater.
        if (!found || entries > *count) {
            *count = entries;
            *offset = Le32(record + 4);
            found = true;
        }
    }
    *entryBytes = kChunkEntryBytes;
    return found && UsableCount(*count);
}

int PaletteFile::LoadPalette()
{
    // Reading needs no write access: palettes on read-only media load too.
    if (!OpenFile(kEntryOpenRead))
        return 0;
    uint16_t count = 0;
    uint32_t offset = 0;
    int entryBytes = 0;
    int loaded = 0;
    // The buffer always holds 256 entries (those past the file's count
    // zero), so the active image reads no further than it, whatever its own
    // palette count.
    if (LocateEntries(&count, &offset, &entryBytes) &&
        AllocateBuffer(kPaletteFileMaxEntries * kStoredEntryBytes)) {
        entryCount_ = static_cast<int16_t>(count);
        dataOffset_ = offset;
        const uint32_t bytes = static_cast<uint32_t>(count) * static_cast<uint32_t>(entryBytes);
        bool read = false;
        if (entryBytes == kStoredEntryBytes) {
            read = ReadAt(offset, buffer_, bytes);
        } else {
            // LocateEntries has capped the count at 256, so these 768 bytes hold the largest
            // chunk.
            uint8_t triples[kPaletteFileMaxEntries * kChunkEntryBytes];
            read = ReadAt(offset, triples, bytes);
            // Spreads packed triples over four-byte entries: colour 2 goes from bytes 6 to 8 to
            // bytes 8 to 10, and byte 11 becomes 0.
            for (uint16_t i = 0; read && i < count; ++i) {
                std::memcpy(buffer_ + kStoredEntryBytes * i, triples + kChunkEntryBytes * i, kChunkEntryBytes);
                buffer_[kStoredEntryBytes * i + 3] = 0;
            }
        }
        if (read) {
            SetColorPaletteEntries(buffer_, count);
            loaded = SetActiveImagePalette(buffer_);
        }
    }
    FreeBuffer();
    ClosePaletteFile(0);
    return loaded;
}

int LoadPaletteFilePath(const char* path)
{
    PaletteFile file;
    file.SetPalettePath(FilePath(path != nullptr ? path : ""));
    return file.LoadPalette();
}

int SavePaletteFilePath(const char* path)
{
    PaletteFile file;
    file.SetPalettePath(FilePath(path != nullptr ? path : ""));
    return file.SavePalette();
}
