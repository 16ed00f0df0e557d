// The file stream used everywhere: the FileStream operations carried out by
// the framework's CFile. Every CFile failure is caught and shows as the last
// error -1 (0 after success); nothing thrown leaves the stream.
#pragma once

#include "platform/framework/File.h"
#include "services/FileStream.h"

#include <string>

class CFileStream : public CFile, public FileStream {
public:
    CFileStream();
    ~CFileStream() override;

    // Also copies the path text into the name the file operations use. The
    // inherited SetPathObject and SetPathText change only the stored path.
    void SetPath(const FilePath& path) override;
    // Framework open flags, for example 0x1002 to create for reading and
    // writing. On success the stream handle is the file's descriptor.
    using CFile::Open;
    BOOL Open(UINT mode) override;
    void Close() override;
    LONG SeekToStart() override;
    LONG SeekToEnd() override;
    using CFile::Seek;
    LONG Seek(LONG offset) override;
    // The size, leaving the position at the end; -1 while no file is open.
    LONG GetEndPosition() override;
    // Bytes read, 0 after a failure.
    UINT Read(void* buffer, UINT count) override;
    // count, or 0 after a failure.
    UINT Write(const void* buffer, UINT count) override;
    // Close an open file first; when that fails the file is left alone and
    // the last error stays -1.
    void RemoveFile() override;
    void RenameFile(const FilePath& newName) override;
    // 1 when the name exists; the last error is left as it was.
    BOOL Exists() override;
    // The last dot of the name and up to three following characters, first
    // character in the low byte (".TIF" is 0x4649542E); 0 without a dot.
    DWORD GetExtensionCode() override;
    // The size in bytes; 0 with last error -1 when the file is absent.
    DWORD GetSize() override;
    // The last write time; 0 with last error -1 when the file is absent.
    time_t GetModifiedTime() override;
    // On Windows 95 the creation time when it is set; elsewhere (this layer
    // answers as Windows NT) the last write time. 0 when the file is absent.
    time_t GetCreationTime() override;
    // The last access time when it is set, else the last write time.
    time_t GetAccessTime() override;
    // The descriptor kept by the last successful Open (0 before any); it
    // keeps its value after Close.
    HFILE GetHandle() override;

    const std::string& GetName() const { return name_; }

private:
    HFILE streamHandle_ = 0;
    std::string name_;
};
