/*
 * Keeps the image descriptor records in a fixed table of slots and stamps each new one with a
 * serial from a counter that outlives table resets. Allocation fills the lowest empty slot, and
 * FreeImageDescriptor empties it again after releasing the blocks that hang off the record.
 * Starting the registry also empties the image-window table and installs the window access for the
 * engine services. The side-block and block-copy helpers leave existing data untouched when memory
 * runs out.
 */
#include "imaging/image/ImageRegistry.h"

#include <cstring>
#include <new>

#include "imaging/image/ImageWindows.h"
#include "platform/win/Memory.h"

namespace {

// The arrays run in parallel: records[i] is the locked address of blocks[i], and both are null in
// an empty slot. The handle is kept because unlocking and freeing need it. count equals the number
// of filled slots.
struct DescriptorTable {
    int16_t count = 0;
    ImageDescriptorRecord* records[kImageDescriptorLimit] = {};
    HGLOBAL blocks[kImageDescriptorLimit] = {};
};

DescriptorTable g_table;
bool g_initialised = false;
// Serials run 2, 3, ..., 65535, 1, 2, ...: the counter starts at 1 and is
// never reset, and 0 (no owner) is never handed out.
uint16_t g_serial = 1;

} // namespace

uint16_t NextImageSerial()
{
    g_serial = static_cast<uint16_t>(g_serial + 1);
    // 65535 + 1 wraps to 0, and this second step makes it 1.
    if (g_serial <= 1)
        g_serial = static_cast<uint16_t>(g_serial + 1);
    return g_serial;
}

void InitImageRegistry()
{
    // Drops the entries without freeing their blocks, so a record that is to be freed must go
    // through FreeImageDescriptor before this.
    g_table = DescriptorTable{};
    ResetImageWindowTable();
    InstallImageWindowAccess();
    g_initialised = true;
}

void FreeImageRegistry()
{
    g_table = DescriptorTable{};
    ResetImageWindowTable();
    g_initialised = false;
}

ImageDescriptorRecord* AllocateImageDescriptor()
{
    // First use before the engine start: only the descriptor table is set
    // up, so image windows made meanwhile stay where they are.
    if (!g_initialised) {
        g_table = DescriptorTable{};
        g_initialised = true;
    }
    if (g_table.count >= kImageDescriptorLimit)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(ImageDescriptorRecord));
    if (!block)
        return nullptr;
    void* memory = GlobalLock(block);
    if (!memory) {
        GlobalFree(block);
        return nullptr;
    }
    // Every byte zero, the path empty.
    std::memset(memory, 0, sizeof(ImageDescriptorRecord));
    auto* record = new (memory) ImageDescriptorRecord;
    int slot = 0;
    // Ends inside the array because the count test above guarantees at least one empty slot.
    while (g_table.records[slot])
        ++slot;
    g_table.records[slot] = record;
    g_table.blocks[slot] = block;
    record->serial = NextImageSerial();
    ++g_table.count;
    return record;
}

bool StoreImageSideBlock(ImageDescriptorRecord* record, const uint8_t* bytes, uint16_t size)
{
    if (record == nullptr)
        return false;
    if (size == 0 || bytes == nullptr) {
        if (record->sideBlock != nullptr)
            GlobalFree(record->sideBlock);
        record->sideBlock = nullptr;
        record->sideBlockSize = 0;
        return true;
    }
    HGLOBAL block = record->sideBlock;
    // A large enough block is kept at its size: 40 bytes stored over 100 leave the block as it is
    // and set sideBlockSize to 40, so the valid length is sideBlockSize, not GlobalSize.
    if (block == nullptr || GlobalSize(block) < size) {
        block = GlobalAlloc(GMEM_MOVEABLE, size);
        if (block == nullptr)
            return false;
    }
    void* to = GlobalLock(block);
    if (to == nullptr) {
        // Only a block allocated in this call is given back; the record's own block stays with its
        // old contents.
        if (block != record->sideBlock)
            GlobalFree(block);
        return false;
    }
    std::memcpy(to, bytes, size);
    GlobalUnlock(block);
    if (block != record->sideBlock && record->sideBlock != nullptr)
        GlobalFree(record->sideBlock);
    record->sideBlock = block;
    record->sideBlockSize = size;
    return true;
}

// The size is not compared with the block's real size, so the caller must not ask for more than
// the block holds. The caller owns the copy.
HGLOBAL CopyMoveableBlock(HGLOBAL block, size_t size)
{
    if (block == nullptr || size == 0)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    void* to = copy ? GlobalLock(copy) : nullptr;
    const void* from = GlobalLock(block);
    if (to != nullptr && from != nullptr)
        std::memcpy(to, from, size);
    if (to != nullptr)
        GlobalUnlock(copy);
    if (from != nullptr)
        GlobalUnlock(block);
    if (to == nullptr || from == nullptr) {
        if (copy != nullptr)
            GlobalFree(copy);
        return nullptr;
    }
    return copy;
}

void FreeImageDescriptor(ImageDescriptorRecord* record)
{
    if (!record)
        return;
    if (record->textLayer) {
        GlobalFree(record->textLayer);
        record->textLayer = nullptr;
    }
    // Size 0 takes the freeing path, which also clears the handle and the size.
    StoreImageSideBlock(record, nullptr, 0);
    for (int slot = 0; slot < kImageDescriptorLimit; ++slot) {
        if (g_table.records[slot] != record)
            continue;
        HGLOBAL block = g_table.blocks[slot];
        g_table.records[slot] = nullptr;
        g_table.blocks[slot] = nullptr;
        --g_table.count;
        GlobalUnlock(block);
        GlobalFree(block);
        return;
    }
}

int16_t CountImageDescriptors() { return g_table.count; }

int16_t GetImageDescriptorLimit() { return kImageDescriptorLimit; }

// Empty slots are not counted: with slots 0 and 2 filled, n = 1 gives slot 2. Freeing a record
// therefore moves later records down one index, which matters to a loop that frees as it walks.
ImageDescriptorRecord* GetImageDescriptorByIndex(int n)
{
    if (n < 0)
        return nullptr;
    int seen = 0;
    for (ImageDescriptorRecord* record : g_table.records) {
        if (record && seen++ == n)
            return record;
    }
    return nullptr;
}

// A plain byte copy, so both records then carry the same serial, text layer and side block. One of
// them needs its own handles, or null ones, before either goes to FreeImageDescriptor, which would
// otherwise free the same blocks twice.
ImageDescriptorRecord& ImageDescriptorRecord::Assign(const ImageDescriptorRecord& other)
{
    if (this != &other)
        std::memcpy(static_cast<void*>(this), &other, sizeof(ImageDescriptorRecord));
    return *this;
}
