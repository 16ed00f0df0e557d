// Media-file entries: every file the program opens, lists or catalogs is
// reached through one entry, which owns the stream its file is opened,
// read and written through and keeps the entry kind. Subclasses identify
// their own format and open their files into images.
//
// This is the part of the entry the image documents use: the path, the
// kind, the owner's tag, opening and closing the file, and opening it into
// an image.
#pragma once

#include <cstdint>

#include "services/CFileStream.h"
#include "services/FilePath.h"

struct ImageDescriptorRecord;
struct ImageSizeRequest;
struct ShortRect;

// Entry kinds.
constexpr int32_t kEntryKindPalette = 0;
constexpr int32_t kEntryKindImage = 1;
constexpr int32_t kEntryKindPhotoPage = 5;
constexpr int32_t kEntryKindCatalog = 6;
constexpr int32_t kEntryKindJournal = 8;
constexpr int32_t kEntryKindMovie = 12;
constexpr int32_t kEntryKindSound = 13;

// Open modes of OpenFile (the framework's file flags).
constexpr UINT kEntryOpenRead = 0x0000;
constexpr UINT kEntryOpenReadWrite = 0x0002;
constexpr UINT kEntryOpenDenyWrite = 0x0020;
constexpr UINT kEntryOpenCreate = 0x1000;

class MediaFile {
public:
    MediaFile() = default;
    virtual ~MediaFile() = default;
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    void SetPath(const FilePath& path) { stream_.SetPath(path); }
    void SetFileName(const char* name) { stream_.SetPath(FilePath(name != nullptr ? name : "")); }
    const char* GetPathText() { return stream_.GetPathText(); }
    FilePath& GetPath(FilePath& out)
    {
        out = stream_.GetPathObject();
        return out;
    }

    int32_t GetKind() const { return kind_; }
    void SetKind(int32_t kind) { kind_ = kind; }
    // A value the entry keeps for its owner.
    int32_t GetTag() const { return tag_; }
    int32_t SetTag(int32_t tag) { return tag_ = tag; }

    CFileStream& GetFileStream() { return stream_; }
    // The stream's open with the file flags above; 0 when the file cannot be
    // opened.
    BOOL OpenFile(UINT mode) { return stream_.Open(mode); }
    void CloseFile() { stream_.Close(); }
    HFILE GetFileHandle() { return stream_.GetHandle(); }
    BOOL FileExists() { return stream_.Exists(); }

    // 1 when the file opens for reading (it is closed again).
    virtual int IdentifyFile()
    {
        if (!OpenFile(kEntryOpenRead))
            return 0;
        CloseFile();
        return 1;
    }
    // Opens the file into the image record, with an area in percent of the
    // image (or none), a resolution kind (0 normal, 1 preferred, 2 as
    // requested) and a size request. An entry that holds no image answers -1.
    virtual int16_t OpenIntoImage(ImageDescriptorRecord*, const ShortRect*, int, const ImageSizeRequest*)
    {
        return -1;
    }

protected:
    CFileStream stream_;
    int32_t tag_ = 0;
    int32_t kind_ = kEntryKindPalette;
};
