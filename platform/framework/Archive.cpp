/*
 * Moves raw bytes and typed values between callers and a CFile through one 4096-byte buffer. When
 * storing, Write fills the buffer and Flush hands it to the file, with m_bufferEnd counting the
 * pending bytes. When loading, Read drains the span from m_bufferPos to m_bufferEnd and Fill
 * replaces it. The typed operators build on these two paths, so values must be loaded in the order
 * and with the types they were stored.
 */
#include "platform/framework/Archive.h"

#include "platform/framework/File.h"

#include <algorithm>
#include <cstring>

CArchive::CArchive(CFile* file, UINT mode) : m_pFile(file), m_nMode(mode & load) {}

CArchive::~CArchive()
{
    if (!m_closed && IsStoring()) {
        try {
            Flush();
        } catch (...) {
            // Destructors do not throw; Close reports the failure.
        }
    }
}

void CArchive::Flush()
{
    if (IsStoring() && m_bufferEnd > 0) {
        UINT n = m_bufferEnd;
        // Emptied before the write, so that if Write throws, the destructor's Flush does not send
        // the same bytes again.
        m_bufferEnd = 0;
        m_pFile->Write(m_buffer, n);
    }
}

void CArchive::Close()
{
    if (m_closed)
        return;
    Flush();
    m_closed = true;
}

void CArchive::Abort()
{
    // Dropping the pending bytes and marking the archive closed keeps the destructor from writing
    // them.
    m_bufferEnd = m_bufferPos = 0;
    m_closed = true;
}

void CArchive::Fill()
{
    m_bufferPos = 0;
    m_bufferEnd = m_pFile->Read(m_buffer, sizeof m_buffer);
}

UINT CArchive::Read(void* buffer, UINT count)
{
    if (!IsLoading())
        throw CArchiveException(CArchiveException::writeOnly);
    auto* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_bufferPos == m_bufferEnd) {
            Fill();
            // An empty refill is how the end of the file shows; the caller then gets the shorter
            // count.
            if (m_bufferEnd == 0)
                break;
        }
        UINT n = std::min(count - done, m_bufferEnd - m_bufferPos);
        std::memcpy(out + done, m_buffer + m_bufferPos, n);
        m_bufferPos += n;
        done += n;
    }
    return done;
}

void CArchive::ReadExact(void* buffer, UINT count)
{
    // A short read throws, but the bytes that were available have already been consumed and copied
    // to the buffer.
    if (Read(buffer, count) != count)
        throw CArchiveException(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count)
{
    if (!IsStoring())
        throw CArchiveException(CArchiveException::readOnly);
    const auto* in = static_cast<const BYTE*>(buffer);
    while (count > 0) {
        // The buffer is flushed only when more bytes arrive for a full one, so exactly 4096 bytes
        // stay pending until the next Write, Flush or Close.
        if (m_bufferEnd == sizeof m_buffer)
            Flush();
        UINT n = std::min<UINT>(count, static_cast<UINT>(sizeof m_buffer) - m_bufferEnd);
        std::memcpy(m_buffer + m_bufferEnd, in, n);
        m_bufferEnd += n;
        in += n;
        count -= n;
    }
}

BOOL CArchive::ReadString(CString& line)
{
    std::string text;
    BYTE ch = 0;
    // Tells an empty line, which answers TRUE, from the end of the file; a last line without '\n'
    // also counts as read.
    bool any = false;
    while (Read(&ch, 1) == 1) {
        any = true;
        if (ch == '\n')
            break;
        text += static_cast<char>(ch);
    }
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    line = CString(text);
    return any;
}

void CArchive::WriteString(const char* text)
{
    if (text != nullptr)
        Write(text, static_cast<UINT>(std::strlen(text)));
}

CArchive& CArchive::operator<<(BYTE v)
{
    Write(&v, 1);
    return *this;
}

CArchive& CArchive::operator<<(WORD v)
{
    BYTE b[2] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
    Write(b, 2);
    return *this;
}

CArchive& CArchive::operator<<(DWORD v)
{
    BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                 static_cast<BYTE>(v >> 24)};
    Write(b, 4);
    return *this;
}

CArchive& CArchive::operator<<(LONG v) { return *this << static_cast<DWORD>(v); }

CArchive& CArchive::operator<<(float v)
{
    DWORD bits;
    std::memcpy(&bits, &v, 4);
    return *this << bits;
}

CArchive& CArchive::operator<<(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    *this << static_cast<DWORD>(bits);
    // The low half goes first: 1.0, with bits 0x3FF0000000000000, is stored as 0x00000000 and then
    // 0x3FF00000.
    return *this << static_cast<DWORD>(bits >> 32);
}

CArchive& CArchive::operator<<(const CString& v)
{
    UINT n = static_cast<UINT>(v.GetLength());
    // The limits are strict because 0xFF and 0xFFFF are escape marks. Length 254 is stored as FE,
    // 255 as FF FF 00, and 65535 as FF FF FF FF FF 00 00.
    if (n < 0xFF) {
        *this << static_cast<BYTE>(n);
    } else if (n < 0xFFFF) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(n);
    }
    Write(v.c_str(), n);
    return *this;
}

CArchive& CArchive::operator>>(BYTE& v)
{
    ReadExact(&v, 1);
    return *this;
}

CArchive& CArchive::operator>>(WORD& v)
{
    BYTE b[2];
    ReadExact(b, 2);
    v = static_cast<WORD>(b[0] | (b[1] << 8));
    return *this;
}

CArchive& CArchive::operator>>(DWORD& v)
{
    BYTE b[4];
    ReadExact(b, 4);
    // Each byte is widened before shifting; as a plain int, a top byte of 0x80 or more would shift
    // into the sign bit.
    v = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
        (static_cast<DWORD>(b[3]) << 24);
    return *this;
}

CArchive& CArchive::operator>>(LONG& v)
{
    DWORD d;
    *this >> d;
    v = static_cast<LONG>(d);
    return *this;
}

CArchive& CArchive::operator>>(SHORT& v)
{
    WORD w;
    *this >> w;
    v = static_cast<SHORT>(w);
    return *this;
}

CArchive& CArchive::operator>>(char& v)
{
    BYTE b;
    *this >> b;
    v = static_cast<char>(b);
    return *this;
}

CArchive& CArchive::operator>>(float& v)
{
    DWORD bits;
    *this >> bits;
    std::memcpy(&v, &bits, 4);
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    DWORD lo, hi;
    *this >> lo >> hi;
    uint64_t bits = static_cast<uint64_t>(lo) | (static_cast<uint64_t>(hi) << 32);
    std::memcpy(&v, &bits, 8);
    return *this;
}

CArchive& CArchive::operator>>(CString& v)
{
    BYTE b;
    *this >> b;
    DWORD n = b;
    if (b == 0xFF) {
        WORD w;
        *this >> w;
        n = w;
        if (w == 0xFFFF)
            *this >> n;
    }
    // The length comes from the file: never allocate more than the file
    // still holds.
    ULONGLONG remaining = m_bufferEnd - m_bufferPos;
    ULONGLONG length = m_pFile->GetLength();
    ULONGLONG position = m_pFile->GetPosition();
    // Bytes already buffered lie behind the file position, so they are added to the rest. In a
    // 5000-byte file with 4096 bytes buffered and 10 consumed, 4086 + 904 = 4990 remain. The test
    // keeps the unsigned subtraction from wrapping.
    if (length > position)
        remaining += length - position;
    if (n > remaining)
        throw CArchiveException(CArchiveException::endOfFile);
    std::string text(n, '\0');
    ReadExact(text.data(), n);
    v = CString(text);
    return *this;
}
