// Small binary files whose numbers may come from a machine of either byte
// order. A file starts with the 32-bit mark 0x1234ABCD in its writer's order;
// the reader recognises the mark either way round and passes every 16- and
// 32-bit number it reads through a swapper that leaves it alone or reverses
// its bytes. Numbers are always written in this machine's order, after the
// mark. A file without the mark is read from its start, as it is.
//
// Error word: 0 success, 1 a short read, write or seek, 2 a failed open, -1 a
// failed close.
#pragma once

#include "platform/win/WinTypes.h"

#include <memory>

class ByteSwapper {
public:
    virtual ~ByteSwapper();
    virtual WORD Swap16(WORD value) const;
    virtual DWORD Swap32(DWORD value) const;
};

class ReversingByteSwapper : public ByteSwapper {
public:
    WORD Swap16(WORD value) const override;
    DWORD Swap32(DWORD value) const override;
};

class ByteOrderFileStream {
public:
    static constexpr DWORD kByteOrderMark = 0x1234ABCD;
    static constexpr DWORD kReversedByteOrderMark = 0xCDAB3412;

    ByteOrderFileStream();
    ByteOrderFileStream(const ByteOrderFileStream&) = delete;
    ByteOrderFileStream& operator=(const ByteOrderFileStream&) = delete;

    // Virtual operations, in slot order.
    virtual ~ByteOrderFileStream();
    // Mode 1 read-write, 2 create or truncate, anything else read-only.
    // Answers 0, or 2 when the file cannot be opened.
    virtual SHORT Open(const char* path, int mode);
    // Answers the close result (0, or -1 on failure, also when no file is open).
    virtual SHORT Close();
    virtual SHORT GetError() const;
    virtual SHORT BeginReading();
    // Bytes read; the error word is 1 when fewer came than asked.
    virtual UINT ReadBytes(void* buffer, UINT count);
    virtual DWORD ReadLong();
    virtual WORD ReadShort();
    virtual SHORT BeginWriting();
    virtual UINT WriteBytes(const void* buffer, UINT count);
    virtual UINT WriteLong(DWORD value);
    virtual UINT WriteShort(WORD value);
    // The new position; the error word is 1 when it is not the offset.
    virtual LONG SeekTo(LONG offset);
    // The full position into `position`, its low 16 bits as the result.
    virtual WORD GetPosition(LONG* position);
    virtual SHORT ReadByteOrderMark();
    virtual SHORT WriteByteOrderMark();

    bool SwapsBytes() const;
    HFILE GetFileHandle() const { return file_; }

private:
    HFILE file_ = 0;
    SHORT error_ = 0;
    std::unique_ptr<ByteSwapper> swapper_;
};
