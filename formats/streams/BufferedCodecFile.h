// The byte buffer that the file codecs and their coders (LZW, CCITT,
// PackBits) read and write through: 4096 bytes (16 KB when reading) over
// one DOS-style file handle, with a get and a put cheap enough to be called
// per pixel.
//
// There is one buffer per process, owned by one codec from its open callback
// to its close callback; its state is public so that the get and put paths
// can be inline at every call site and only a full or empty buffer costs a
// call.
//
//   BeginCodecBuffer();                 // reading
//   StartCodecRead(file);
//   int byte = GetCodecByte();          // 0..255, or -1 at the end
//   ...
//   EndCodecBuffer();
//
//   BeginCodecBuffer();                 // writing
//   StartCodecWrite(file);
//   PutCodecByte(0x2A);
//   if (g_codecFile.error) ...          // a failed transfer
//   FlushCodecBuffer();
//   EndCodecBuffer();
#pragma once

#include "platform/win/WinTypes.h"

#include <array>
#include <cstdint>

constexpr int16_t kCodecBufferBytes = 4096;
// Reading takes up to this many bytes from the file at a time (the buffer is
// this large), so that a big picture costs fewer system calls; the writing
// side flushes every kCodecBufferBytes as before.
constexpr int16_t kCodecReadBytes = 16384;

struct BufferedCodecFile {
    HLOCAL bufferHandle = nullptr;
    BYTE* buffer = nullptr; // locked while the buffer exists
    HFILE file = HFILE_ERROR;
    // Writing: the free bytes left in the buffer (4096 when empty).
    // Reading: the unread bytes left.
    int16_t count = 0;
    BYTE* position = nullptr; // the next byte in the buffer
    uint32_t byteCounter = 0; // bytes moved between file and buffer so far
    int16_t error = 0;        // -1 after a failed transfer, else 0
    // When non-zero, every byte a refill brings in from the file is replaced
    // by its entry in kReverseBitsTable (files stored least significant bit
    // first).
    uint32_t translate = 0;
    // A block in memory read instead of the file: the next byte, the bytes
    // taken so far and the bytes there are. Reading past its end fails like
    // the end of a file.
    bool fromMemory = false;
    const BYTE* memoryPosition = nullptr;
    uint32_t memoryCount = 0;
    uint32_t memorySize = 0;
};

extern BufferedCodecFile g_codecFile;

// Entry i holds i with its bit order reversed (0x01 -> 0x80, 0x0F -> 0xF0).
extern const std::array<BYTE, 256> kReverseBitsTable;

// Allocates and locks the buffer unless it exists: 0, or -1 when memory fails.
int16_t BeginCodecBuffer();
// Unlocks and frees the buffer when it exists; the memory source is dropped.
void EndCodecBuffer();

// Sets the buffer up for reading `file` from its current position: nothing
// buffered, the byte counter 0, the error flag clear. Also empties the buffer after the caller
// has moved the file position.
void StartCodecRead(HFILE file);
// Sets the buffer up for writing `file` at its current position: count
// 4096, position at the buffer start, the byte counter 0, the error flag
// clear.
void StartCodecWrite(HFILE file);

// Reads from `size` bytes at `bytes` instead of the file until cleared.
void SetCodecMemorySource(const BYTE* bytes, uint32_t size);
void ClearCodecMemorySource();

// Writes what the buffer holds: 1, or 0 with the error flag set after a
// short write (the bytes stay in the buffer). An empty buffer writes nothing.
int16_t FlushCodecBuffer();
// The put path when the buffer is full: flushes, then stores the byte.
// 0, or -1 with the error flag set when the flush failed.
int16_t PutCodecByteSlow(BYTE value);
// The get path when the buffer is empty: refills it with up to kCodecReadBytes bytes
// and answers the first, or -1 with the error flag set at the end of the
// file or after a failed read.
int FillCodecBuffer();
// The get path past the end of the memory source: -1 with the error flag set.
int CodecMemorySourceEnded();

// Copies n bytes from the file (or the memory source): 0, or -1 with the
// error flag set when the input ends first.
int16_t ReadCodecBytes(void* destination, uint32_t n);
// Copies n bytes into the buffer, flushing whenever it fills: 0, or -1 when
// a flush failed.
int16_t WriteCodecBytes(const void* source, uint32_t n);

// The next byte (0 to 255), or -1 at the end of the input.
inline int GetCodecByte()
{
    BufferedCodecFile& f = g_codecFile;
    if (f.fromMemory) {
        if (f.memoryCount >= f.memorySize)
            return CodecMemorySourceEnded();
        ++f.memoryCount;
        return *f.memoryPosition++;
    }
    if (f.count > 0) {
        --f.count;
        return *f.position++;
    }
    return FillCodecBuffer();
}

// The get path for a decoder's inner loop, with the read position held in
// the object while it works (so that the bytes the decoder stores cannot
// make the compiler reload the buffer's state for every byte read); Store()
// hands the position back to the buffer. Only an empty buffer (or the end of
// the memory source) leaves the inline path.
class HeldCodecInput {
public:
    HeldCodecInput() { Load(); }
    inline int Get()
    {
        if (left_ > 0) {
            --left_;
            return *next_++;
        }
        return Refill();
    }
    void Store();
    // The bytes held past the read position, for a decoder that walks them
    // itself; Advance(n) passes over n of them (at most those held).
    const BYTE* Span(uint32_t* held) const
    {
        *held = left_;
        return next_;
    }
    void Advance(uint32_t n)
    {
        next_ += n;
        left_ -= n;
    }

private:
    void Load();
    int Refill();

    const BYTE* next_ = nullptr;
    uint32_t left_ = 0;
};

// Stores one byte; a failed flush leaves g_codecFile.error at -1.
inline void PutCodecByte(BYTE value)
{
    BufferedCodecFile& f = g_codecFile;
    if (f.count > 0) {
        *f.position++ = value;
        --f.count;
        f.error = 0;
    } else {
        f.error = PutCodecByteSlow(value);
    }
}
