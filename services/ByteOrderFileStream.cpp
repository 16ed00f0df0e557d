/*
 * Reads and writes small binary files through a Win32 file handle, with handle 0 standing for no
 * open file. Open comes first, then BeginReading or BeginWriting deals with the mark; reading the
 * mark also picks the swapper that later ReadLong and ReadShort calls go through. Number reads and
 * writes end in ReadBytes and WriteBytes, which set the error word, and later operations overwrite
 * it.
 */
#include "services/ByteOrderFileStream.h"

#include "platform/win/Files.h"

#include <cstring>

ByteSwapper::~ByteSwapper() = default;

WORD ByteSwapper::Swap16(WORD value) const
{
    return value;
}

DWORD ByteSwapper::Swap32(DWORD value) const
{
    return value;
}

WORD ReversingByteSwapper::Swap16(WORD value) const
{
    // The shifts work on a promoted int, so the cast drops what value << 8 leaves above 16 bits:
    // 0x1234 gives 0x123412, cut to 0x3412.
    return static_cast<WORD>((value >> 8) | (value << 8));
}

DWORD ReversingByteSwapper::Swap32(DWORD value) const
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

ByteOrderFileStream::ByteOrderFileStream() : swapper_(std::make_unique<ByteSwapper>())
{
}

ByteOrderFileStream::~ByteOrderFileStream()
{
    if (file_ != 0)
        _lclose(file_);
}

SHORT ByteOrderFileStream::Open(const char* path, int mode)
{
    // A file still open from before is closed, not leaked.
    if (file_ != 0)
        Close();
    HFILE file;
    if (mode == 1)
        file = _lopen(path, OF_READWRITE);
    else if (mode == 2)
        file = _lcreat(path, 0);
    else
        file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) {
        // HFILE_ERROR becomes 0 because the other methods test only for 0 before using the handle.
        file_ = 0;
        error_ = 2;
        return 2;
    }
    file_ = file;
    error_ = 0;
    return 0;
}

SHORT ByteOrderFileStream::Close()
{
    // Descriptor 0 is standard input here, never a file of this stream.
    HFILE result = file_ != 0 ? _lclose(file_) : HFILE_ERROR;
    file_ = 0;
    error_ = static_cast<SHORT>(result);
    return error_;
}

SHORT ByteOrderFileStream::GetError() const
{
    return error_;
}

SHORT ByteOrderFileStream::BeginReading()
{
    return ReadByteOrderMark();
}

UINT ByteOrderFileStream::ReadBytes(void* buffer, UINT count)
{
    UINT done = file_ != 0 ? _lread(file_, buffer, count) : static_cast<UINT>(HFILE_ERROR);
    // A failed read yields the largest UINT, which done < count would miss, so it has its own
    // test.
    error_ = (done == static_cast<UINT>(HFILE_ERROR) || done < count) ? 1 : 0;
    return done;
}

DWORD ByteOrderFileStream::ReadLong()
{
    // Zeroed so that bytes a short read does not deliver count as 0 instead of being undefined.
    unsigned char bytes[4] = {};
    ReadBytes(bytes, 4);
    DWORD value;
    std::memcpy(&value, bytes, 4);
    return swapper_->Swap32(value);
}

WORD ByteOrderFileStream::ReadShort()
{
    unsigned char bytes[2] = {};
    ReadBytes(bytes, 2);
    WORD value;
    std::memcpy(&value, bytes, 2);
    return swapper_->Swap16(value);
}

SHORT ByteOrderFileStream::BeginWriting()
{
    return WriteByteOrderMark();
}

UINT ByteOrderFileStream::WriteBytes(const void* buffer, UINT count)
{
    UINT done = file_ != 0 ? _lwrite(file_, static_cast<LPCSTR>(buffer), count) : static_cast<UINT>(HFILE_ERROR);
    error_ = (done == static_cast<UINT>(HFILE_ERROR) || done < count) ? 1 : 0;
    return done;
}

UINT ByteOrderFileStream::WriteLong(DWORD value)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &value, 4); // this machine's order
    return WriteBytes(bytes, 4);
}

UINT ByteOrderFileStream::WriteShort(WORD value)
{
    unsigned char bytes[2];
    std::memcpy(bytes, &value, 2);
    return WriteBytes(bytes, 2);
}

LONG ByteOrderFileStream::SeekTo(LONG offset)
{
    LONG position = file_ != 0 ? _llseek(file_, offset, FILE_BEGIN) : -1;
    error_ = position != offset ? 1 : 0;
    return position;
}

WORD ByteOrderFileStream::GetPosition(LONG* position)
{
    LONG current = file_ != 0 ? _llseek(file_, 0, FILE_CURRENT) : -1;
    if (position)
        *position = current;
    error_ = 0;
    // Position 70000 (0x11170) gives 4464 (0x1170) here.
    return static_cast<WORD>(current & 0xFFFF);
}

SHORT ByteOrderFileStream::ReadByteOrderMark()
{
    DWORD mark = ReadLong();
    // With the pass-through swapper on a little-endian machine, file bytes 12 34 AB CD load as
    // 0xCDAB3412 and select reversal.
    if (mark == kReversedByteOrderMark) {
        swapper_ = std::make_unique<ReversingByteSwapper>();
    } else {
        swapper_ = std::make_unique<ByteSwapper>();
        // No mark: the first four bytes are data, read again from the start.
        if (mark != kByteOrderMark)
            SeekTo(0);
    }
    return GetError();
}

SHORT ByteOrderFileStream::WriteByteOrderMark()
{
    WriteLong(kByteOrderMark);
    return GetError();
}

bool ByteOrderFileStream::SwapsBytes() const
{
    // The choice is kept only as the swapper's type, so the type is what gets tested.
    return dynamic_cast<const ReversingByteSwapper*>(swapper_.get()) != nullptr;
}
