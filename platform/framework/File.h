// The application framework's file object: a named file over a POSIX
// descriptor with the framework's open flags. Opening reports failure through
// an exception record; every other failing operation throws a
// CFileException, which callers above the framework catch where they use it.
#pragma once

#include "platform/win/WinTypes.h"

#include <ctime>
#include <string>

class CFileException {
public:
    enum {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException(int cause = none, LONG osError = -1, const char* fileName = nullptr);

    // The cause for a C runtime error number.
    static int OsErrorToException(LONG osError);
    [[noreturn]] static void ThrowOsError(LONG osError, const char* fileName = nullptr);
    [[noreturn]] static void Throw(int cause, LONG osError = -1, const char* fileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    std::string m_strFileName;
};

struct CFileStatus {
    time_t m_ctime = 0; // status change (creation where the system keeps none)
    time_t m_mtime = 0;
    time_t m_atime = 0;
    ULONGLONG m_size = 0;
    BYTE m_attribute = 0; // FILE_ATTRIBUTE_* low byte
    char m_szFullName[MAX_PATH] = {};
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    static constexpr HFILE hFileNull = -1;

    CFile();
    // Takes over an open descriptor.
    explicit CFile(HFILE file);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // Closes a file that is still open; errors are ignored here.
    virtual ~CFile();

    // FALSE when the file cannot be opened, with the reason in `error` when
    // one is given. A file already open is closed first.
    virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    // Closes the file; a file that is not open is left alone. Throws when the
    // system reports a failure (the file is closed all the same).
    virtual void Close();
    // Closes without ever throwing.
    virtual void Abort();
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    // Bytes read, 0 at the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    // Writes all bytes or throws (diskFull for a short write); answers count.
    virtual UINT Write(const void* buffer, UINT count);
    virtual void Flush();
    virtual ULONGLONG GetLength() const;
    virtual ULONGLONG GetPosition() const;
    BOOL GetStatus(CFileStatus& status) const;
    const std::string& GetFilePath() const { return m_strFileName; }

    // Remove fails on folders; Rename fails when the new name exists.
    static void Remove(const char* fileName);
    static void Rename(const char* oldName, const char* newName);
    // FALSE when the name does not exist.
    static BOOL GetStatus(const char* fileName, CFileStatus& status);

    HFILE m_hFile = hFileNull;

protected:
    std::string m_strFileName;
};
