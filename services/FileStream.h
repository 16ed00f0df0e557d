// The byte-stream interface over one named file: open, close, seek, read,
// write, delete, rename, existence, path access, extension code, size and
// dates, with a FilePath and a 16-bit last error (0 after success, -1 after a
// failure; read and reset with TakeLastError). The default bodies work on a
// DOS-style file handle; opening and the handle come from the derived class.
#pragma once

#include "platform/win/WinTypes.h"
#include "services/FilePath.h"

#include <ctime>

class FileStream {
public:
    FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Virtual operations, in slot order.
    virtual ~FileStream();
    virtual void SetPath(const FilePath& path);
    virtual BOOL Open(UINT mode) = 0;
    virtual void Close();
    virtual LONG SeekToStart();
    virtual LONG SeekToEnd();
    // The new position, -1 on failure.
    virtual LONG Seek(LONG offset);
    // The size; the position is left at the end.
    virtual LONG GetEndPosition();
    // Moves exactly count bytes and answers count; anything short is a
    // failure (last error -1) and answers 0.
    virtual UINT Read(void* buffer, UINT count);
    virtual UINT Write(const void* buffer, UINT count);
    virtual UINT ReadHuge(void* buffer, UINT count);
    virtual UINT WriteHuge(const void* buffer, UINT count);
    virtual void RemoveFile();
    virtual void RenameFile(const FilePath& newName);
    virtual BOOL Exists();
    virtual void SetPathObject(const FilePath& path);
    virtual FilePath GetPathObject();
    virtual void SetPathText(const char* text);
    // The path text when it has fewer than `maximum` characters, else the
    // path shortened for display.
    virtual const char* GetShortName(int maximum);
    virtual const char* GetPathText();
    virtual DWORD GetExtensionCode();
    virtual DWORD GetSize();
    // Seconds since 1 January 1970; 0 when unknown.
    virtual time_t GetModifiedTime();
    virtual time_t GetCreationTime();
    virtual time_t GetAccessTime();
    virtual HFILE GetFileHandle();
    virtual HFILE GetHandle() = 0;

    SHORT TakeLastError();
    void StoreLastError(SHORT value) { lastError_ = value; }
    SHORT PeekLastError() const { return lastError_; }

protected:
    FilePath path_;
    SHORT lastError_ = 0;
};

// Hooks the media-file entries call with a code after asking for the path
// text; nothing is attached to them, so both answer 0.
LONG FileStreamPathHook(DWORD code);
LONG FileStreamNameHook(DWORD code);

// Raw handle calls for the preferences block. The count is a signed 16-bit
// number: a count outside 0 to 32767 reads nothing and answers HFILE_ERROR.
UINT ReadFileBytes(HFILE file, void* buffer, int count);
// Seeks to the start, then writes the low 16 bits of count bytes.
UINT WriteFileFromStart(HFILE file, const void* buffer, UINT count);
