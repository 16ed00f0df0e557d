/*
 * Supplies the default behaviour of a byte stream over one named file. Seeks, transfers and Close
 * fetch the handle through GetFileHandle, which forwards to the derived class's GetHandle, and
 * skip the system call when it is 0. A short Read or Write answers 0 and leaves -1 in lastError_
 * for TakeLastError. The path in path_ is kept apart from the handle, so changing it neither opens
 * nor closes anything.
 */
#include "services/FileStream.h"

#include "platform/win/Files.h"

// Handle 0 means "no file" to these bodies. On this system descriptor 0 is a
// real one (standard input), so it is never passed to the file calls.

FileStream::FileStream() = default;

FileStream::~FileStream() = default;

// Goes through the virtual SetPathObject, so overriding that one changes both setters.
void FileStream::SetPath(const FilePath& path)
{
    SetPathObject(path);
}

void FileStream::Close()
{
    HFILE handle = GetFileHandle();
    if (handle != 0)
        _lclose(handle);
}

LONG FileStream::SeekToStart()
{
    HFILE handle = GetFileHandle();
    return handle != 0 ? _llseek(handle, 0, FILE_BEGIN) : -1;
}

LONG FileStream::SeekToEnd()
{
    HFILE handle = GetFileHandle();
    return handle != 0 ? _llseek(handle, 0, FILE_END) : -1;
}

LONG FileStream::Seek(LONG offset)
{
    HFILE handle = GetFileHandle();
    return handle != 0 ? _llseek(handle, offset, FILE_BEGIN) : -1;
}

// Moves the file position as SeekToEnd does; a caller that wants to go on reading must seek back.
LONG FileStream::GetEndPosition()
{
    HFILE handle = GetFileHandle();
    return handle != 0 ? _llseek(handle, 0, FILE_END) : -1;
}

UINT FileStream::Read(void* buffer, UINT count)
{
    HFILE handle = GetFileHandle();
    if (handle == 0)
        return 0;
    // With 40 bytes left and a count of 100, _hread answers 40, so the caller gets 0 and last
    // error -1, although the position has advanced.
    long moved = _hread(handle, buffer, static_cast<long>(count));
    if (moved != static_cast<long>(count)) {
        StoreLastError(-1);
        return 0;
    }
    return count;
}

UINT FileStream::Write(const void* buffer, UINT count)
{
    HFILE handle = GetFileHandle();
    if (handle == 0)
        return 0;
    long moved = _hwrite(handle, static_cast<LPCSTR>(buffer), static_cast<long>(count));
    if (moved != static_cast<long>(count)) {
        StoreLastError(-1);
        return 0;
    }
    return count;
}

UINT FileStream::ReadHuge(void* buffer, UINT count)
{
    return Read(buffer, count);
}

UINT FileStream::WriteHuge(const void* buffer, UINT count)
{
    return Write(buffer, count);
}

void FileStream::RemoveFile()
{
}

void FileStream::RenameFile(const FilePath&)
{
}

BOOL FileStream::Exists()
{
    return 0;
}

void FileStream::SetPathObject(const FilePath& path)
{
    // FilePath's assignment keeps the present file reference when the source has none, so
    // SetPathText, which assigns a plain text path, replaces the text but not the record.
    path_ = path;
}

FilePath FileStream::GetPathObject()
{
    return path_;
}

void FileStream::SetPathText(const char* text)
{
    path_ = FilePath(text);
}

const char* FileStream::GetShortName(int maximum)
{
    const char* text = GetPathText();
    // Testing here lets a short name through even for a maximum of 8 or less, where
    // GetShortenedPath answers an empty text. The shortened form lies in a static buffer that the
    // next shortening overwrites.
    if (CountUtf8Chars(text) < maximum)
        return text;
    return path_.GetShortenedPath(maximum);
}

const char* FileStream::GetPathText()
{
    const char* text = path_.GetPath();
    // CountUtf8Chars reads through its pointer at once, so a null text becomes an empty one.
    return text ? text : "";
}

DWORD FileStream::GetExtensionCode()
{
    return 0;
}

DWORD FileStream::GetSize()
{
    return 0;
}

time_t FileStream::GetModifiedTime()
{
    return 0;
}

time_t FileStream::GetCreationTime()
{
    return 0;
}

time_t FileStream::GetAccessTime()
{
    return 0;
}

HFILE FileStream::GetFileHandle()
{
    return GetHandle();
}

SHORT FileStream::TakeLastError()
{
    SHORT value = lastError_;
    lastError_ = 0;
    return value;
}

LONG FileStreamPathHook(DWORD)
{
    return 0;
}

LONG FileStreamNameHook(DWORD)
{
    return 0;
}

UINT ReadFileBytes(HFILE file, void* buffer, int count)
{
    // A count that does not fit a signed 16-bit number would be read as a
    // negative, that is huge, count: refused.
    if (count < 0 || count > 32767)
        return static_cast<UINT>(HFILE_ERROR);
    return _lread(file, buffer, static_cast<UINT>(count));
}

UINT WriteFileFromStart(HFILE file, const void* buffer, UINT count)
{
    _llseek(file, 0, FILE_BEGIN);
    // The mask wraps larger counts: 65546 writes 10 bytes.
    return _lwrite(file, static_cast<LPCSTR>(buffer), count & 0xFFFFu);
}
