// The plug-in host: one PluginModule per plug-in found in the plug-in
// folder, each with a menu command of its own; the commands are enabled by
// the active image's mode and run by loading the module, calling its entry
// with the filter or acquire record (PluginInterface.h) and unloading it.
//
// Modules are Linux shared objects named *.8bf, *.8ba, *.8be (any "*.8b*")
// carrying their descriptions in their resource directory. Scanning reads
// the descriptions from the file without loading it; code is loaded, by
// the module's absolute path, only while one of its commands runs, and only
// from a file no one but the user or root can change (OpenTrustedPluginFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "acquire/PluginInterface.h"
#include "model/PluginHostCalls.h"
#include "platform/win/WinTypes.h"

class CCmdUI;
struct ImagePlaneDescriptor;
struct ImageWindowRecord;
struct TmmRegionBuffer;

// Kinds besides acquire (2), export (3) and filter (4).
constexpr int kPluginKindOther = 1;

// Supported-mode flags.
constexpr uint16_t kPluginModeFlagBitmap = 0x0001;
constexpr uint16_t kPluginModeFlagGrey = 0x0002;   // and duotone
constexpr uint16_t kPluginModeFlagIndexed = 0x0004;
constexpr uint16_t kPluginModeFlagRgb = 0x0008;    // and Lab
constexpr uint16_t kPluginModeFlagCmyk = 0x0010;
constexpr uint16_t kPluginAllModes = 0xFFFF;

// Command ids count down from here.
constexpr int16_t kPluginFirstCommandId = 28671;

// Statuses.
constexpr int kPluginOutOfMemory = -7001;
constexpr int kPluginBadImage = -27000;

// Message strings: a plug-in that called the host callback, and the caption
// of a filter's progress window.
constexpr UINT kStringPluginCalledHost = 268;
constexpr UINT kStringPluginFilterProgress = 5329;

// Four-character codes as 32-bit values ('catg' is 0x63617467).
constexpr uint32_t PluginCode(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

class PluginModule {
public:
    PluginModule() = default;
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    void SetPath(const std::string& path) { path_ = path; }
    void SetName(const std::string& name) { name_ = name; }
    void SetCategory(const std::string& category) { category_ = category; }
    void SetEntryPointName(const std::string& name) { entryPoint_ = name; }
    // 0 in a description means every mode.
    void SetPluginModeFlags(uint16_t flags) { modes_ = flags == 0 ? kPluginAllModes : flags; }
    // Plug-in image modes: 0 bitmap, 1 grey, 2 indexed, 3 RGB, 4 CMYK,
    // 8 duotone, 9 Lab; any other mode is unsupported.
    bool PluginSupportsMode(int mode) const;

    // Loads the library by its absolute path, when OpenTrustedPluginFile
    // accepts the file, and finds the entry point among the module's own
    // symbols; changes no directory. False (nothing held) when any fails.
    bool LoadPluginModule();
    void UnloadPluginModule();
    bool IsLoaded() const { return entry_ != nullptr; }
    // Calls the entry with the selector, the record, the plug-in data word
    // and a result word (0 before the call).
    void CallPluginEntry(int16_t selector, void* record, int16_t* result);

    const std::string& Path() const { return path_; }
    const std::string& Name() const { return name_; }
    const std::string& Category() const { return category_; }
    const std::string& EntryPointName() const { return entryPoint_; }
    uint16_t ModeFlags() const { return modes_; }

    int32_t commandId = 0;
    int32_t kind = kPluginKindOther;
    int32_t version = 0;
    int32_t data = 0; // the plug-in's own word, kept between runs
    uint32_t hostSignature = PluginCode("    ");
    PluginModule* next = nullptr;

private:
    std::string path_;
    std::string name_;
    std::string category_;
    std::string entryPoint_;
    uint16_t modes_ = kPluginAllModes;
    HMODULE library_ = nullptr;
    PluginEntryProc entry_ = nullptr;
};

// ---- The list ---------------------------------------------------------------

// The head of the list: the module registered last.
PluginModule* GetPluginListHead();
// Registers the descriptions of one module file (read, not loaded); an
// unreadable file or one without descriptions registers nothing.
void ScanPluginFile(const std::string& path);
// One "PiPL" description: registered (true) when it names an entry point, a
// kind this host runs and a host signature of ours.
bool RegisterPiplPlugin(const std::string& path, const uint8_t* data, size_t size);
// One description of the older kind: the kind resource's bytes (its name 2
// bytes in) and the "PiMI" resource of the same id (null: none).
bool RegisterPimiPlugin(const std::string& path, uint32_t kindCode, int id, const uint8_t* kindData,
                        size_t kindSize, const uint8_t* pimi, size_t pimiSize);
// Registrations outside a folder scan (a test's) bracket themselves with
// these, which set the command range as a scan does.
void BeginPluginRegistration();
void EndPluginRegistration();
// Frees the list and starts the ids at 28671 again.
void ResetPluginCommandIds();
// The lowest id of the last scan's range (the next free id less 1).
int GetPluginLowestCommandId();
// The module of a command id; null outside the last scan's range.
PluginModule* FindPluginModule(UINT id);
// Puts the modules of `kind` at the placeholder at `position`.
void InsertPluginMenuItems(HMENU menu, int position, int kind);

// ---- Commands ---------------------------------------------------------------

int GetPluginCommandKindImpl(UINT id, int* kind);
int RunPluginCommandImpl(UINT id, const PluginCommandContext* context);
int UpdatePluginCommandUiImpl(UINT id, CCmdUI* commandUi, const PluginCommandContext* context);
void RunAcquirePluginByNameImpl(const char* name);

// Installs the host's commands in the command tables the documents, views
// and the application ask, and the working-memory budget (KB) the records
// offer.
void InstallPluginHost(uint32_t (*workingMemoryBudget)());
uint32_t GetPluginMemoryBudget();

// ---- Running ----------------------------------------------------------------

// Calls the entry; when the plug-in called hostProc during the call, a
// result of 0 or less first shows message 268 and the result becomes 1.
int16_t CallPlugin(PluginModule* module, int16_t selector, void* record);

// The host callbacks and suites the records carry.
uint8_t TestPluginAbort();
void UpdatePluginProgress(int32_t done, int32_t total);
void PluginHostProcCall(int16_t selector, int32_t* data);
PluginBufferProcs* GetPluginBufferProcs();
PluginHandleProcs* GetPluginHandleProcs();
PluginPropertyProcs* GetPluginPropertyProcs();
// The handle suite's last error: 0, 145 no handle pointer, 147 no handle,
// 148 out of memory.
uint8_t GetPluginHandleError();

// A filter on the current plane of the window's image: 0, the plug-in's
// result, or -7001.
int RunPluginFilter(PluginModule* module, ImageWindowRecord* window);
// An acquire module: 0, the plug-in's result, -27000 for an image it
// describes that cannot be made, or -7001.
int RunAcquirePlugin(PluginModule* module);

// maxSpace of the filter record for the budget, the image width and planes.
int32_t PluginFilterMaxSpace(uint32_t budgetKB, int width, int planes);

// Moves a rectangle of `planeCount` interleaved planes (from lowPlane)
// between the plane's pixels and a buffer of `rowBytes` per row, through the
// region buffer, in chunks of as many rows as it holds: read (write 0)
// fills the buffer, write stores it. A rectangle outside the plane, planes
// it does not have, rows shorter than the rectangle's or a null buffer give
// -7001; an empty rectangle moves nothing.
int TransferPluginRect(TmmRegionBuffer* region, const ImagePlaneDescriptor& plane, uint8_t* buffer,
                       int32_t rowBytes, const PluginRect& rect, int planeCount, int lowPlane, int write);

// Stores the block the acquire record of the running acquire module
// describes into its new image: 0, or non-zero when the block cannot be
// stored (a null data pointer, planes or rows that do not fit, a write
// failure).
int16_t StoreAcquiredData();
