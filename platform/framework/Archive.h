// Archives: the stream a document serializes itself through, over a file.
// Numbers are stored little-endian field by field; strings carry their
// length first (one byte, or 0xFF and two bytes, or 0xFFFF and four bytes).
// A load that runs past the end of the file, or a length the file cannot
// hold, throws CArchiveException.
#pragma once

#include "platform/framework/String.h"
#include "platform/win/WinTypes.h"

class CFile;
class CDocument;

class CArchiveException {
public:
    enum { none = 0, genericException = 1, readOnly = 2, endOfFile = 3, writeOnly = 4, badIndex = 5,
           badClass = 6, badSchema = 7 };
    explicit CArchiveException(int cause = none) : m_cause(cause) {}
    int m_cause;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CFile* file, UINT mode);
    // Flushes what is still buffered when storing (errors are ignored here;
    // call Close to see them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_nMode == load; }
    BOOL IsStoring() const { return m_nMode == store; }
    CFile* GetFile() const { return m_pFile; }
    void Flush();
    void Close();
    void Abort();

    // Raw bytes: Read answers what it got (fewer at the end of the file).
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Text lines ending in '\n' (a '\r' before it is dropped); FALSE at the end.
    BOOL ReadString(CString& line);
    void WriteString(const char* text);

    CArchive& operator<<(BYTE v);
    CArchive& operator<<(WORD v);
    CArchive& operator<<(LONG v);
    CArchive& operator<<(DWORD v);
    CArchive& operator<<(SHORT v) { return *this << static_cast<WORD>(v); }
    CArchive& operator<<(char v) { return *this << static_cast<BYTE>(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const CString& v);
    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(LONG& v);
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(SHORT& v);
    CArchive& operator>>(char& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(CString& v);

    CDocument* m_pDocument = nullptr;

private:
    void ReadExact(void* buffer, UINT count);
    void Fill();

    CFile* m_pFile;
    UINT m_nMode;
    bool m_closed = false;
    // Bytes buffered between the file and the callers.
    BYTE m_buffer[4096];
    UINT m_bufferPos = 0;
    UINT m_bufferEnd = 0;
};
