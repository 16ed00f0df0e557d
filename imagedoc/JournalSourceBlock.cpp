/*
 * Packs the source description into its stored block and unpacks it again, moving numbers byte by
 * byte, so that neither the host's byte order nor odd offsets such as 281 matter.
 */
#include "imagedoc/JournalSourceBlock.h"

#include <cstring>

#include "imagedoc/JournalDocument.h"

namespace {

void PutLe(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe(const uint8_t* at, int bytes)
{
    uint32_t value = 0;
    // Goes from the highest byte down: the bytes 02 01 give 0x0102.
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

} // namespace

void StoreJournalSourceBlock(const JournalSourceInfo& info, uint8_t block[kJournalSourceBlockSize])
{
    std::memset(block, 0, kJournalSourceBlockSize);
    std::memcpy(block, info.path, sizeof info.path);
    block[259] = 0;
    PutLe(block + 260, info.size, 4);
    PutLe(block + 264, info.lastWriteTime, 4);
    std::memcpy(block + 268, info.discIdentity, sizeof info.discIdentity);
    // The cast keeps the 16-bit pattern: -1 is stored as FF FF, and the cast to int16_t in
    // LoadJournalSourceBlock makes it -1 again.
    PutLe(block + 281, static_cast<uint16_t>(info.fileType), 2);
    PutLe(block + 283, static_cast<uint32_t>(info.fileOptions), 4);
    PutLe(block + 287, static_cast<uint16_t>(info.extraDataFlag), 2);
}

void LoadJournalSourceBlock(const uint8_t block[kJournalSourceBlockSize], JournalSourceInfo* info)
{
    std::memcpy(info->path, block, sizeof info->path);
    // A stored path without a zero loses its last byte here.
    info->path[sizeof info->path - 1] = '\0';
    info->size = GetLe(block + 260, 4);
    info->lastWriteTime = GetLe(block + 264, 4);
    std::memcpy(info->discIdentity, block + 268, sizeof info->discIdentity);
    info->fileType = static_cast<int16_t>(GetLe(block + 281, 2));
    info->fileOptions = static_cast<int32_t>(GetLe(block + 283, 4));
    info->extraDataFlag = static_cast<int16_t>(GetLe(block + 287, 2));
}
