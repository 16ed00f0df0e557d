/*
 * Serves plug-in commands and supplies the callbacks and procedure tables that a running plug-in
 * uses. A command id or name is resolved to a module in the plug-in list; the module is loaded,
 * passed to the acquire or filter runner, then unloaded. During a run, CallPlugin enters the
 * module, which may come back through the handle, buffer, property, abort and progress functions.
 * File-level variables carry the state between these calls: the last handle error, the
 * host-callback flag and the budget function set by InstallPluginHost.
 */
#include "acquire/PluginHost.h"

#include <cstring>
#include <string>

#include "acquire/PluginList.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Memory.h"
#include "services/ProgressWindow.h"

namespace {

uint32_t (*g_budget)() = nullptr;
bool g_hostCalled = false;
// Outcome of the latest handle suite call. Successful calls reset it to kHandleOk, so it has to be
// read before the next one.
uint8_t g_handleError = 0;

constexpr char kHandleTag[4] = {'O', 'T', 'O', 'F'};
constexpr uint8_t kHandleOk = 0;
constexpr uint8_t kHandleNoPointer = 145;
constexpr uint8_t kHandleMissing = 147;
constexpr uint8_t kHandleNoMemory = 148;

// ---- Handle suite --------------------------------------------------------------

} // namespace

// Declared outside the unnamed namespace because PluginInterface.h names this same global type in
// its PluginHandle typedef. As data is the first field, reading a pointer through the handle
// yields the data address.
struct PluginHandleBlock {
    void* data;        // the locked data block
    char tag[4];       // "OTOF"
    HGLOBAL self;
    HGLOBAL dataBlock;
};

namespace {

// Sets the error only on failure; callers record kHandleOk themselves once their work is done.
PluginHandleBlock* CheckedHandle(PluginHandle handle)
{
    if (handle == nullptr) {
        g_handleError = kHandleMissing;
        return nullptr;
    }
    if (std::memcmp(handle->tag, kHandleTag, sizeof kHandleTag) != 0) {
        g_handleError = kHandleMissing;
        return nullptr;
    }
    return handle;
}

PluginHandle NewPluginHandle(int32_t size)
{
    // Rejected before the cast to size_t, which would turn -1 into the largest possible size.
    if (size < 0) {
        g_handleError = kHandleNoMemory;
        return nullptr;
    }
    // Two allocations make one handle: this block and its data. Both stay locked until disposal,
    // apart from a moment during a resize, so the handle and its data pointer remain usable
    // without further locking.
    HGLOBAL self = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(PluginHandleBlock));
    auto* block = self != nullptr ? static_cast<PluginHandleBlock*>(GlobalLock(self)) : nullptr;
    if (block == nullptr) {
        if (self != nullptr)
            GlobalFree(self);
        g_handleError = kHandleNoMemory;
        return nullptr;
    }
    HGLOBAL dataBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(size));
    void* data = dataBlock != nullptr ? GlobalLock(dataBlock) : nullptr;
    if (data == nullptr) {
        if (dataBlock != nullptr)
            GlobalFree(dataBlock);
        // The first block is released too, so a failed call leaves nothing allocated.
        GlobalUnlock(self);
        GlobalFree(self);
        g_handleError = kHandleNoMemory;
        return nullptr;
    }
    block->data = data;
    std::memcpy(block->tag, kHandleTag, sizeof kHandleTag);
    block->self = self;
    block->dataBlock = dataBlock;
    g_handleError = kHandleOk;
    return block;
}

void DisposePluginHandle(PluginHandle handle)
{
    PluginHandleBlock* block = CheckedHandle(handle);
    if (block == nullptr)
        return;
    // Copied out because block itself lies in the memory that self owns and is about to be freed.
    HGLOBAL self = block->self;
    GlobalUnlock(block->dataBlock);
    GlobalFree(block->dataBlock);
    std::memset(block->tag, 0, sizeof block->tag);
    GlobalUnlock(self);
    GlobalFree(self);
    g_handleError = kHandleOk;
}

int32_t GetPluginHandleSize(PluginHandle handle)
{
    // A bad handle also gives 0, so only the error value tells it apart from an empty one.
    PluginHandleBlock* block = CheckedHandle(handle);
    if (block == nullptr)
        return 0;
    g_handleError = kHandleOk;
    return static_cast<int32_t>(GlobalSize(block->dataBlock));
}

int16_t SetPluginHandleSize(PluginHandle handle, int32_t size)
{
    PluginHandleBlock* block = CheckedHandle(handle);
    if (block == nullptr)
        return g_handleError;
    if (size < 0) {
        g_handleError = kHandleNoMemory;
        return g_handleError;
    }
    // Taken before the reallocation, as it marks where new bytes begin: if 100 is reported and 160
    // requested, bytes 100 to 159 are cleared below.
    const size_t old = GlobalSize(block->dataBlock);
    // The lock is dropped so the data may move. Both outcomes lock it again and refresh
    // block->data, and a data pointer obtained before the call must not be used after it.
    GlobalUnlock(block->dataBlock);
    HGLOBAL grown = GlobalReAlloc(block->dataBlock, static_cast<size_t>(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (grown == nullptr) {
        // A failed reallocation leaves the old block and its contents in place, so the handle
        // stays usable at its old size.
        block->data = GlobalLock(block->dataBlock);
        g_handleError = kHandleNoMemory;
        return g_handleError;
    }
    block->dataBlock = grown;
    block->data = GlobalLock(grown);
    if (static_cast<size_t>(size) > old)
        std::memset(static_cast<uint8_t*>(block->data) + old, 0, static_cast<size_t>(size) - old);
    g_handleError = kHandleOk;
    return g_handleError;
}

// Takes no new lock, since the data is already locked; the second argument is ignored. Unlocking
// therefore only checks the handle, and calls need not be balanced.
void* LockPluginHandle(PluginHandle handle, uint8_t)
{
    PluginHandleBlock* block = CheckedHandle(handle);
    if (block == nullptr)
        return nullptr;
    g_handleError = kHandleOk;
    return block->data;
}

void UnlockPluginHandle(PluginHandle handle)
{
    if (CheckedHandle(handle) != nullptr)
        g_handleError = kHandleOk;
}

// ---- Buffer suite ---------------------------------------------------------------

int16_t AllocatePluginBuffer(int32_t size, void** buffer)
{
    // A null out pointer and a negative size report the same -108 as a failed allocation.
    if (buffer == nullptr)
        return -108;
    *buffer = nullptr;
    if (size < 0)
        return -108;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(size));
    if (block == nullptr)
        return -108;
    *buffer = block;
    return 0;
}

// Unlike handles, buffers are bare global blocks without a tag: only null is checked, and each
// lock or unlock acts on the block itself.
void* LockPluginBuffer(void* buffer, uint8_t) { return buffer != nullptr ? GlobalLock(static_cast<HGLOBAL>(buffer)) : nullptr; }
void UnlockPluginBuffer(void* buffer)
{
    if (buffer != nullptr)
        GlobalUnlock(static_cast<HGLOBAL>(buffer));
}
void FreePluginBuffer(void* buffer)
{
    if (buffer != nullptr)
        GlobalFree(static_cast<HGLOBAL>(buffer));
}
// A fixed 1048576, neither measured nor tied to the working-memory budget.
int32_t PluginBufferSpace() { return 0x100000; }

// ---- Property suite -------------------------------------------------------------

constexpr int16_t kPropertyUndefined = -30901;
// Every key is refused and the output pointers are left untouched.
int16_t GetPluginProperty(uint32_t, uint32_t, int32_t, intptr_t*, PluginHandle*) { return kPropertyUndefined; }
int16_t SetPluginProperty(uint32_t, uint32_t, int32_t, intptr_t, PluginHandle) { return kPropertyUndefined; }

// Initialised by position, so the order must follow the struct in PluginInterface.h.
PluginHandleProcs g_handleProcs = {1, 7, NewPluginHandle, DisposePluginHandle, GetPluginHandleSize,
                                   SetPluginHandleSize, LockPluginHandle, UnlockPluginHandle, nullptr};
PluginBufferProcs g_bufferProcs = {2, 5, AllocatePluginBuffer, LockPluginBuffer, UnlockPluginBuffer,
                                   FreePluginBuffer, PluginBufferSpace};
PluginPropertyProcs g_propertyProcs = {1, 2, GetPluginProperty, SetPluginProperty};

// The plug-in image mode of an image type: the types are the modes.
int ModeOfImage(const ImageDescriptorRecord* image) { return image != nullptr ? image->type : 3; }

} // namespace

PluginBufferProcs* GetPluginBufferProcs() { return &g_bufferProcs; }
PluginHandleProcs* GetPluginHandleProcs() { return &g_handleProcs; }
PluginPropertyProcs* GetPluginPropertyProcs() { return &g_propertyProcs; }
uint8_t GetPluginHandleError() { return g_handleError; }

// Messages are pumped before the cancel state is read; a non-zero pump result aborts without
// reading it.
uint8_t TestPluginAbort() { return PumpProgressMessages() != 0 || IsProgressCancelled() != 0 ? 1 : 0; }

void UpdatePluginProgress(int32_t done, int32_t total)
{
    // A zero total is replaced by the active image's height, or 12287 without an image. An image
    // of height 0 still leaves nothing to divide by, hence the second test.
    if (total == 0) {
        ImageDescriptorRecord* image = GetActiveImage();
        total = image != nullptr ? image->height : 12287;
    }
    if (total == 0)
        return;
    // Adding half the total rounds to nearest: 2 of 3 gives (1 + 200) / 3 = 67. The 64-bit
    // arithmetic keeps done * 100 from overflowing once done passes 21474836.
    int64_t percent = (int64_t{total} / 2 + int64_t{done} * 100) / total;
    if (percent > 100)
        percent = 100;
    if (percent < 0)
        percent = 0;
    UpdateProgress(kProgressUpdate, static_cast<int16_t>(percent));
}

void PluginHostProcCall(int16_t, int32_t*) { g_hostCalled = true; }

int16_t CallPlugin(PluginModule* module, int16_t selector, void* record)
{
    // Cleared before each entry so that a callback made in an earlier call does not affect this
    // result.
    g_hostCalled = false;
    int16_t result = 0;
    module->CallPluginEntry(selector, record, &result);
    if (g_hostCalled) {
        if (result <= 0)
            AfxMessageBox(kStringPluginCalledHost, MB_OK);
        result = 1;
    }
    return result;
}

int GetPluginCommandKindImpl(UINT id, int* kind)
{
    PluginModule* module = FindPluginModule(id);
    if (module == nullptr)
        return 0;
    if (kind != nullptr)
        *kind = module->kind;
    return 1;
}

int RunPluginCommandImpl(UINT id, const PluginCommandContext* context)
{
    // Returns 0 only if the id is unknown or loading fails. The runner's own status is dropped,
    // and 1 is returned even when the kind or a missing window means nothing ran.
    PluginModule* module = FindPluginModule(id);
    if (module == nullptr || !module->LoadPluginModule())
        return 0;
    if (module->kind == kPluginKindAcquire)
        RunAcquirePlugin(module);
    else if (module->kind == kPluginKindFilter && context != nullptr && context->window != nullptr)
        RunPluginFilter(module, context->window);
    module->UnloadPluginModule();
    return 1;
}

int UpdatePluginCommandUiImpl(UINT id, CCmdUI* commandUi, const PluginCommandContext* context)
{
    PluginModule* module = FindPluginModule(id);
    if (module == nullptr)
        return 0;
    // Acquiring needs no open image, so neither context nor mode is consulted.
    if (module->kind == kPluginKindAcquire) {
        commandUi->Enable(TRUE);
        return 1;
    }
    if (context == nullptr)
        return 0;
    const ImageDescriptorRecord* image = context->image;
    // Without an image the mode counts as 3, RGB, so the module's RGB flag decides.
    bool enable = module->PluginSupportsMode(ModeOfImage(image));
    // Export modules depend on the mode alone; the others also need source 0 and an image with no
    // pictureEdit.
    if (module->kind != kPluginKindExport)
        enable = enable && context->source == 0 && (image == nullptr || image->pictureEdit == nullptr);
    commandUi->Enable(enable ? TRUE : FALSE);
    return 1;
}

void RunAcquirePluginByNameImpl(const char* name)
{
    if (name == nullptr)
        return;
    // New modules are put at the head of the list, so among equal names the one registered last is
    // found. The search ends there, whatever its kind.
    for (PluginModule* m = GetPluginListHead(); m != nullptr; m = m->next) {
        if (m->Name() != name)
            continue;
        if (!m->LoadPluginModule())
            return;
        if (m->kind == kPluginKindAcquire)
            RunAcquirePlugin(m);
        m->UnloadPluginModule();
        return;
    }
}

void InstallPluginHost(uint32_t (*workingMemoryBudget)())
{
    g_budget = workingMemoryBudget;
    PluginHostCalls calls;
    calls.getCommandKind = GetPluginCommandKindImpl;
    calls.run = RunPluginCommandImpl;
    calls.updateUi = UpdatePluginCommandUiImpl;
    calls.runAcquireByName = RunAcquirePluginByNameImpl;
    SetPluginHostCalls(&calls);
}

// Offers 2048 KB until a budget function is installed.
uint32_t GetPluginMemoryBudget() { return g_budget != nullptr ? g_budget() : 2048; }
