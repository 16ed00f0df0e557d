// The name of a file: the path text in a DynString, plus optionally the
// opaque 70-byte file reference record that media-file entries attach.
//
// Paths are native POSIX paths written with '/'. So that names stored in old
// files still split, '\' counts as a separator too, and a leading drive
// ("C:") is recognised; a colon anywhere else is an ordinary character.
// Characters are stepped as UTF-8 code points.
//
// The part accessors answer C strings in static buffers of 260 bytes, one per
// accessor, valid until the same accessor is called again on any path.
#pragma once

#include "platform/win/WinTypes.h"
#include "services/DynString.h"

#include <memory>

struct FileReferenceRecord {
    BYTE bytes[70];
};

class FilePath {
public:
    FilePath();
    FilePath(const char* path);
    FilePath(const DynString& path);
    explicit FilePath(const FileReferenceRecord& reference);
    FilePath(const FilePath& other);
    virtual ~FilePath();

    // A record of the source is copied; without one, this path keeps its own.
    FilePath& operator=(const FilePath& other);

    void SetFileReference(const FileReferenceRecord& reference);
    // Copies the record out; FALSE (and nothing copied) when there is none.
    BOOL GetFileReference(FileReferenceRecord* out) const;
    bool HasFileReference() const { return fileReference_ != nullptr; }

    const DynString& PathString() const { return path_; }

    // The path text itself; null when the string has no buffer.
    const char* GetPath() const;
    // The drive with its colon (C:); the whole path when it has none.
    const char* GetDrive() const;
    // The text up to the last separator (the whole path without one); flag 1
    // ends it with a separator, flag 0 drops the trailing one except from the
    // root ("/", "C:\").
    const char* GetFolder(int flag) const;
    // The same, without a leading drive.
    const char* GetFolderWithoutDrive(int flag) const;
    // The text after the last separator or drive colon; "" without either.
    const char* GetFileName() const;
    // The name part (the whole path without separators) up to its last dot.
    const char* GetBaseName() const;
    // From the last dot to the end (.TIF); "" when the dot lies in a folder.
    const char* GetExtension() const;
    // The path shortened for display to fewer than `maximum` characters.
    const char* GetShortenedPath(int maximum) const;

    // 1 when the extension's second character is '!' (.!TF).
    int IsCompanionFile() const;
    // Turns the path into the name of its companion file in the same folder:
    // .TIF becomes .!TF, .JPG .!JG, no extension .!
    void MakeCompanionName();

private:
    DynString path_;
    std::unique_ptr<FileReferenceRecord> fileReference_;
};

// 1 when the text does not end with a separator ('/' or '\'); also for "".
int LacksTrailingBackslash(const char* text);

// The next character of a UTF-8 text: steps over a whole code point, never
// past the terminator; a byte that starts no valid sequence is one character.
const char* NextUtf8Char(const char* text);
// Number of characters (code points) in the text.
int CountUtf8Chars(const char* text);
