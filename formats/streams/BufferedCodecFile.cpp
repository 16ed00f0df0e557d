/*
 * Moves bytes between codecs and one file handle through a single shared buffer, or reads them
 * from a block of memory. Reading and writing share the count and position in g_codecFile, so
 * StartCodecRead or StartCodecWrite has to set the direction after BeginCodecBuffer and before the
 * first transfer. Written bytes reach the file when the buffer fills or FlushCodecBuffer is
 * called; EndCodecBuffer does not flush. HeldCodecInput works on its own copy of the read
 * position, which the shared state learns of only through Store.
 */
#include "formats/streams/BufferedCodecFile.h"

#include "formats/streams/LockedBlock.h"
#include "platform/win/Files.h"

#include <algorithm>
#include <array>
#include <cstring>

BufferedCodecFile g_codecFile;

namespace {

// Bit n of the index becomes bit 7 - n of the entry: 0x06 has bits 1 and 2 set, which gives 0x40 |
// 0x20 = 0x60.
constexpr std::array<BYTE, 256> MakeReverseBitsTable()
{
    std::array<BYTE, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (i & (1u << bit))
                reversed |= 0x80u >> bit;
        table[i] = static_cast<BYTE>(reversed);
    }
    return table;
}

// Reads up to a buffer's worth from the file, translating when asked; the
// bytes read (count and position set for them), or -1 with the error flag
// set when none came.
int RefillFromFile()
{
    BufferedCodecFile& f = g_codecFile;
    if (!f.buffer) {
        f.error = -1;
        return -1;
    }
    const UINT got = _lread(f.file, f.buffer, kCodecReadBytes);
    // End of file (0 bytes) and a failed read are answered alike, so the error flag is also set
    // when the input simply runs out. A short read is no failure.
    if (got == static_cast<UINT>(HFILE_ERROR) || got == 0) {
        f.count = 0;
        f.error = -1;
        return -1;
    }
    // Bytes are translated in place as they arrive, so a change of the setting affects later
    // refills, not what is already buffered. The memory source is not translated.
    if (f.translate) {
        for (UINT i = 0; i < got; ++i)
            f.buffer[i] = kReverseBitsTable[f.buffer[i]];
    }
    // Counts whole refills, not bytes handed out: the next unread byte lies byteCounter - count
    // bytes past where reading started.
    f.byteCounter += got;
    f.position = f.buffer;
    f.count = static_cast<int16_t>(got);
    return static_cast<int>(got);
}

} // namespace

const std::array<BYTE, 256> kReverseBitsTable = MakeReverseBitsTable();

int16_t BeginCodecBuffer()
{
    BufferedCodecFile& f = g_codecFile;
    // A repeated call keeps the buffer with its position and count as they are.
    if (f.buffer)
        return 0;
    static_assert(kCodecReadBytes >= kCodecBufferBytes);
    f.buffer = static_cast<BYTE*>(NewLockedLocal(kCodecReadBytes, &f.bufferHandle));
    if (!f.buffer)
        return -1;
    f.position = f.buffer;
    f.count = 0;
    return 0;
}

void EndCodecBuffer()
{
    BufferedCodecFile& f = g_codecFile;
    FreeLockedLocal(&f.bufferHandle);
    f.buffer = nullptr;
    f.position = nullptr;
    f.count = 0;
    ClearCodecMemorySource();
}

// The memory source and the translate setting are left alone, so a memory source still set goes on
// taking precedence over the file.
void StartCodecRead(HFILE file)
{
    BufferedCodecFile& f = g_codecFile;
    f.file = file;
    f.count = 0;
    f.position = f.buffer;
    f.byteCounter = 0;
    f.error = 0;
}

void StartCodecWrite(HFILE file)
{
    BufferedCodecFile& f = g_codecFile;
    f.file = file;
    f.count = kCodecBufferBytes;
    f.position = f.buffer;
    f.byteCounter = 0;
    f.error = 0;
    // With count at 4096 nothing is pending and nothing is written; the call only sets the error
    // flag when there is no buffer.
    FlushCodecBuffer();
}

void SetCodecMemorySource(const BYTE* bytes, uint32_t size)
{
    BufferedCodecFile& f = g_codecFile;
    f.fromMemory = true;
    // The block is not copied, so it must stay valid until the source is cleared or replaced.
    f.memoryPosition = bytes;
    f.memoryCount = 0;
    f.memorySize = bytes ? size : 0;
}

void ClearCodecMemorySource()
{
    BufferedCodecFile& f = g_codecFile;
    f.fromMemory = false;
    f.memoryPosition = nullptr;
    f.memoryCount = 0;
    f.memorySize = 0;
}

int16_t FlushCodecBuffer()
{
    BufferedCodecFile& f = g_codecFile;
    if (!f.buffer) {
        f.error = -1;
        return 0;
    }
    if (f.count < kCodecBufferBytes) {
        // The bytes to write are those no longer free: a count of 4000 means 96 are pending. The
        // clamp keeps a negative count from asking for more than 4096.
        const UINT pending = static_cast<UINT>(kCodecBufferBytes - std::max<int16_t>(f.count, 0));
        const UINT written = _lwrite(f.file, reinterpret_cast<LPCSTR>(f.buffer), pending);
        if (written != pending) {
            f.error = -1;
            return 0;
        }
        f.byteCounter += pending;
    }
    f.count = kCodecBufferBytes;
    f.position = f.buffer;
    return 1;
}

int16_t PutCodecByteSlow(BYTE value)
{
    BufferedCodecFile& f = g_codecFile;
    if (!FlushCodecBuffer()) {
        f.error = -1;
        return -1;
    }
    *f.position++ = value;
    --f.count;
    return 0;
}

int FillCodecBuffer()
{
    BufferedCodecFile& f = g_codecFile;
    if (RefillFromFile() < 0)
        return -1;
    --f.count;
    return *f.position++;
}

int CodecMemorySourceEnded()
{
    g_codecFile.error = -1;
    return -1;
}

int16_t ReadCodecBytes(void* destination, uint32_t n)
{
    BufferedCodecFile& f = g_codecFile;
    BYTE* out = static_cast<BYTE*>(destination);
    if (n == 0)
        return 0;
    if (f.fromMemory) {
        // Subtracting avoids the overflow that memoryCount + n could have. The request is met
        // whole or not at all: asking for 12 with 10 left consumes nothing, while the file path
        // below may already have copied some bytes when it fails.
        if (n > f.memorySize - f.memoryCount) {
            f.error = -1;
            return -1;
        }
        std::memcpy(out, f.memoryPosition, n);
        f.memoryPosition += n;
        f.memoryCount += n;
        return 0;
    }
    while (n > 0) {
        if (f.count <= 0 && RefillFromFile() < 0)
            return -1;
        // With 100 bytes buffered and full reads from the file, a request for 20000 is met in
        // pieces of 100, 16384 and 3516.
        const uint32_t take = std::min<uint32_t>(n, static_cast<uint32_t>(f.count));
        std::memcpy(out, f.position, take);
        out += take;
        f.position += take;
        f.count = static_cast<int16_t>(f.count - take);
        n -= take;
    }
    return 0;
}

int16_t WriteCodecBytes(const void* source, uint32_t n)
{
    BufferedCodecFile& f = g_codecFile;
    const BYTE* in = static_cast<const BYTE*>(source);
    while (n > 0) {
        // The flush waits until another byte needs room: 5000 bytes into an empty buffer cause one
        // flush after 4096 and leave 904 pending, while exactly 4096 stay unwritten.
        if (f.count <= 0 && !FlushCodecBuffer()) {
            f.error = -1;
            return -1;
        }
        const uint32_t take = std::min<uint32_t>(n, static_cast<uint32_t>(f.count));
        std::memcpy(f.position, in, take);
        in += take;
        f.position += take;
        f.count = static_cast<int16_t>(f.count - take);
        n -= take;
    }
    f.error = 0;
    return 0;
}

void HeldCodecInput::Load()
{
    const BufferedCodecFile& f = g_codecFile;
    if (f.fromMemory) {
        next_ = f.memoryPosition;
        left_ = f.memorySize - f.memoryCount;
    } else {
        next_ = f.position;
        left_ = f.count > 0 ? static_cast<uint32_t>(f.count) : 0;
    }
}

void HeldCodecInput::Store()
{
    BufferedCodecFile& f = g_codecFile;
    if (f.fromMemory) {
        // The bytes taken are the distance from the old position, so the count has to be updated
        // before the position is overwritten.
        f.memoryCount += static_cast<uint32_t>(next_ - f.memoryPosition);
        f.memoryPosition = next_;
    } else {
        f.position = const_cast<BYTE*>(next_);
        f.count = static_cast<int16_t>(left_);
    }
}

int HeldCodecInput::Refill()
{
    // The shared state must show the held bytes as used up first, or GetCodecByte would hand out
    // bytes already read. Load then picks up what follows the byte it returned; after a failure
    // nothing is held, and the next Get comes here again.
    Store();
    const int byte = GetCodecByte();
    Load();
    return byte;
}
