/*
 * Keeps the program's one TWAIN connection and takes it through its stages: library loaded,
 * manager open, source chosen, opened and enabled, then back down again. The record g holds the
 * handles, the stage flags, the chosen source, the options and the callbacks, and the connection
 * steps check the flags before they act. Requests go out through CallManager or CallTwainSource.
 * While a source is open, ProcessTwainEvent has to be given the window messages: it turns the
 * source's notices into OnTwainTransferReady and OnTwainCloseRequest, which run the callbacks and
 * close the session. The capability functions pack values into global memory blocks and read them
 * back.
 */
#include "acquire/TwainSession.h"

#include <algorithm>
#include <cstring>

#include "acquire/TwainTransfer.h"
#include "model/ImagingAppServices.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "platform/win/Profile.h"
#include "platform/win/Resources.h"
#include "platform/win/System.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"

namespace {

constexpr const char* kSourceManagerName = "TWAIN_32.DLL";
constexpr size_t kManagerPathBuffer = 160;
// Longest part of a source name that is compared; the identity's name arrays hold 34 characters
// with the terminator.
constexpr size_t kSourceNameLimit = 33;

// The one connection the program keeps with the source manager.
struct TwainState {
    HMODULE library = nullptr;
    DSMENTRYPROC entry = nullptr;
    // These three flags mirror the TWAIN states 3, 4 and 5: manager open, source open, source
    // enabled.
    bool managerOpen = false;
    bool sourceOpen = false;
    bool sourceEnabled = false;
    // Passed as the origin of each call. The manager writes its Id into this record when it is
    // opened, so the same object has to be used from then on.
    TW_IDENTITY app{};
    HWND parent = nullptr;
    TW_IDENTITY source{};
    bool installed = false;
    int autoClose = 0;
    TwainAcquireOptions options;
    TwainImageSettings settings;
    TwainTransferCallbacks callbacks;
};

TwainState g;
// Replacements for some of the public functions; where a member is null, the real code runs.
TwainCalls g_calls;

void CopyName(char (&out)[34], const char* text)
{
    // The array is cleared and at most 33 characters are copied, so the text stays terminated even
    // when it is cut.
    std::memset(out, 0, sizeof out);
    if (text != nullptr)
        std::strncpy(out, text, sizeof out - 1);
}

void ClearSourceIdentity()
{
    // Opening a source with Id 0 and no product name makes the manager open its default source.
    // The acquisitions clear the identity first so that a call without a name does not reuse the
    // previous choice.
    g.source.Id = 0;
    std::memset(g.source.ProductName, 0, sizeof g.source.ProductName);
}

// "TWAIN_32.DLL" in the Windows folder; empty when the path does not fit
// the buffer the connection keeps for it.
std::string ManagerPath()
{
    char folder[kManagerPathBuffer] = {};
    UINT length = GetWindowsDirectory(folder, sizeof folder);
    // GetWindowsDirectory gives 0 on failure and the size it needs when the buffer is too small,
    // so neither case leaves a usable path.
    if (length == 0 || length >= sizeof folder)
        return std::string();
    std::string path = folder;
    if (path.back() != '\\' && path.back() != '/')
        path += '/';
    path += kSourceManagerName;
    return path.size() < kManagerPathBuffer ? path : std::string();
}

TW_UINT16 CallManager(TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data)
{
    // The null destination in the call below addresses the manager itself, not a source. Without a
    // loaded library the answer is a plain failure, so callers need no check of their own.
    if (g.entry == nullptr)
        return TWRC_FAILURE;
    return g.entry(&g.app, nullptr, DG_CONTROL, dataType, message, data);
}

size_t ItemWidth(TW_UINT16 type)
{
    // The default of 2 bytes covers the 16-bit types and TW_BOOL. String types would get it too,
    // which is why GetTwainCapability leaves them out before it uses the width.
    switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_FRAME: return 16;
    default: return 2;
    }
}

TW_UINT32 ReadItem(const uint8_t* at, size_t width)
{
    // Built byte by byte, low byte first, so the item need not be aligned: 0x2C 0x01 gives 0x012C,
    // which is 300. At most four bytes count, and a negative 16-bit value is not sign-extended.
    TW_UINT32 v = 0;
    for (size_t i = 0; i < width && i < 4; ++i)
        v |= static_cast<TW_UINT32>(at[i]) << (8 * i);
    return v;
}

void WriteItem(uint8_t* at, size_t width, TW_UINT32 value)
{
    // Bytes beyond the fourth are written as 0, because the value given has only 32 bits.
    for (size_t i = 0; i < width; ++i)
        at[i] = i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
}

// A moveable block of `bytes`, or the block given when it is large enough
// and the container is built for MSG_SET.
HGLOBAL ContainerBlock(size_t bytes, TW_UINT16 message, HGLOBAL reuse)
{
    // When the block given is not reused it is left untouched and still belongs to the caller, who
    // then holds two blocks.
    if (reuse != nullptr && message == MSG_SET && GlobalSize(reuse) >= bytes)
        return reuse;
    return GlobalAlloc(GHND, bytes);
}

// The low 16 bits are the whole part of a TW_FIX32 and also the full value of a 16-bit item, so
// this serves both kinds.
int16_t Whole(TW_UINT32 item) { return static_cast<int16_t>(item & 0xFFFF); }

int16_t Hundredths(TW_UINT32 item)
{
    // 1.5 is held as Whole 1 and Frac 32768, which gives 100 + 50 = 150. What is left below a
    // hundredth is cut off.
    const TW_FIX32 f = ItemToFix32(item);
    return static_cast<int16_t>(f.Whole * 100 + static_cast<int32_t>(f.Frac) * 100 / 65536);
}

// True when the latest OpenTwainSourceManager call has itself reported a refusal, so that the
// acquisitions do not report it a second time.
bool ManagerRefusedLastOpen = false;

} // namespace

// ---- Failures ------------------------------------------------------------------

int16_t TwainErrorStatus(int code)
{
    // Codes without a case here, kTwainEnableFailed among them, share the status -7056.
    switch (code) {
    case kTwainNoDownloadName: return -7075;
    case kTwainDownloadNotCreated: return -7074;
    case kTwainFileLoopFailed: return -7073;
    case kTwainFileSetupRefused: return -7072;
    case kTwainFileNotDone: return -7071;
    case kTwainMechanismRefused: return -7055;
    case kTwainSourceNotFound: return -7054;
    case kTwainManagerRefused: return -7053;
    case kTwainDeliveryRefused: return -7001;
    default: return -7056;
    }
}

void ReportTwainError(int code)
{
    const int16_t status = TwainErrorStatus(code);
    ReportErrorCode(status, status);
}

// ---- Start-up and commands -------------------------------------------------------

int InitTwainIdentity(HWND parent, const char* applicationName)
{
    // Has to run before the manager is opened, because the identity and the parent window set here
    // go into the opening call.
    TW_IDENTITY& id = g.app;
    id = TW_IDENTITY{};
    id.Id = 0;
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 0;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 5;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyName(id.Manufacturer, "Ornello Labs");
    CopyName(id.ProductFamily, applicationName);
    CopyName(id.ProductName, applicationName);
    g.parent = parent;
    g.source = TW_IDENTITY{};
    g.options = TwainAcquireOptions{0, 1, 0};
    CheckTwainInstalled();
    return 1;
}

const TW_IDENTITY& GetTwainAppIdentity() { return g.app; }
HWND GetTwainParentWindow() { return g.parent; }

int CheckTwainInstalled()
{
    // Looks only for the file and does not load it. The answer is kept, so IsTwainInstalled does
    // not go to the disk again.
    const std::string path = ManagerPath();
    g.installed = !path.empty() && GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    return g.installed ? 1 : 0;
}

int IsTwainInstalled()
{
    if (g_calls.isInstalled != nullptr)
        return g_calls.isInstalled();
    return g.installed ? 1 : 0;
}

int IsTwainSourceEnabled()
{
    if (g_calls.isBusy != nullptr)
        return g_calls.isBusy();
    return g.sourceEnabled ? 1 : 0;
}

void ShowTwainSourceSelection()
{
    if (g_calls.selectSource != nullptr) {
        g_calls.selectSource();
        return;
    }
    if (!OpenTwainSourceManager())
        return;
    // The choice is kept as the manager's default source, which the next
    // acquisition without a named source opens.
    SelectTwainSource(nullptr, 1);
    CloseTwainSourceManager();
}

namespace {

// Walks the manager's list: each source's identity to the visitor until it
// answers false. False when the list could not be read.
template <typename Visit>
bool WalkSources(Visit visit)
{
    TW_IDENTITY id{};
    TW_UINT16 rc = CallManager(DAT_IDENTITY, MSG_GETFIRST, &id);
    // An empty list is reported as TWRC_ENDOFLIST on the first call and still counts as read.
    if (rc != TWRC_SUCCESS)
        return rc == TWRC_ENDOFLIST;
    while (rc == TWRC_SUCCESS) {
        if (!visit(id))
            return true;
        // Cleared so that no text of the previous source remains behind a shorter name.
        id = TW_IDENTITY{};
        rc = CallManager(DAT_IDENTITY, MSG_GETNEXT, &id);
    }
    return true;
}

} // namespace

int CountTwainSources()
{
    if (g_calls.countSources != nullptr)
        return g_calls.countSources();
    // A connection that was already open is left open; one opened just for the count is closed
    // again.
    const bool wasOpen = g.managerOpen;
    if (!wasOpen && !OpenTwainSourceManager())
        return 0;
    int count = 0;
    WalkSources([&](const TW_IDENTITY&) {
        ++count;
        return true;
    });
    if (!wasOpen)
        CloseTwainSourceManager();
    return count;
}

void EnumerateTwainSources(std::vector<std::string>* names)
{
    if (names == nullptr)
        return;
    const bool wasOpen = g.managerOpen;
    if (!wasOpen && !OpenTwainSourceManager())
        return;
    WalkSources([&](const TW_IDENTITY& id) {
        // The length is bounded by the array, so a name that fills it without a terminator is not
        // read past its end. Names are added to what the list already holds.
        names->emplace_back(id.ProductName, strnlen(id.ProductName, sizeof id.ProductName));
        return true;
    });
    if (!wasOpen)
        CloseTwainSourceManager();
}

int RunTwainAcquire(int autoClose, const char* sourceName)
{
    if (g_calls.acquire != nullptr) {
        g_calls.acquire(autoClose, sourceName);
        return 1;
    }
    // One source at a time: a second acquisition would reset the identity
    // the enabled source is addressed by, and its dialog could then neither
    // scan nor close.
    if (g.sourceEnabled)
        return 0;
    // Kept in the session because the images arrive after this function has returned;
    // OnTwainTransferReady reads it then.
    g.autoClose = autoClose;
    ImagingAppServices* services = GetAppServices();
    if (services != nullptr && services->GetSaveToCatalog() != 0) {
        int count = 0;
        // Room for the three formats QueryTwainFileFormats can list; a longer table there needs a
        // larger array here.
        int16_t codes[3] = {};
        if (QueryTwainFileFormats(&count, codes, sourceName) != 0) {
            const int16_t wanted = services->GetFileFormat();
            // If the wanted format is not offered the user may choose one, and the format is read
            // again afterwards. When there is still no match, the code falls through to the memory
            // transfer.
            bool offered = std::find(codes, codes + count, wanted) != codes + count;
            if (!offered && services->FormatChooserDialog(codes, count) != 0) {
                const int16_t chosen = services->GetFileFormat();
                offered = std::find(codes, codes + count, chosen) != codes + count;
            }
            if (offered) {
                TwainTransferCallbacks file;
                file.waitLoop = RunTwainFileTransfers;
                file.completion = [] {};
                SetTwainTransferCallbacks(&file);
                return AcquireByFileTransfer(services->GetFileFormat(), sourceName);
            }
        }
    }
    // With no callbacks given, OnTwainTransferReady is left with the default handling of the
    // session.
    SetTwainTransferCallbacks(nullptr);
    return AcquireByMemoryTransfer(sourceName);
}

int ProcessTwainEvent(const MSG* message)
{
    if (g_calls.processMessage != nullptr)
        return message != nullptr ? g_calls.processMessage(message) : 0;
    // A result of 1 means the source has used the message and the caller should not dispatch it; 0
    // leaves it to the program.
    if (message == nullptr || !g.managerOpen || !g.sourceOpen)
        return 0;
    TW_EVENT event{const_cast<MSG*>(message), MSG_NULL};
    const TW_UINT16 rc = CallTwainSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    if (rc != TWRC_DSEVENT && rc != TWRC_NOTDSEVENT)
        return 0;
    // The notice is looked at for both answers of the source. The handlers run inside this call
    // and may close the whole session, so nothing after them uses the connection.
    if (event.TWMessage == MSG_XFERREADY)
        OnTwainTransferReady();
    else if (event.TWMessage == MSG_CLOSEDSREQ)
        OnTwainCloseRequest();
    return rc == TWRC_DSEVENT ? 1 : 0;
}

void CloseTwainSession()
{
    // The steps run from the innermost stage outward, and a stage that was not reached is passed
    // over.
    DisableTwainSource();
    CloseTwainSource();
    CloseTwainSourceManager();
}

// ---- Connection steps --------------------------------------------------------------

int OpenTwainSourceManager()
{
    // Reset before the early returns, so that the flag speaks of this call and not of an older
    // one.
    ManagerRefusedLastOpen = false;
    if (g.managerOpen)
        return 1;
    const std::string path = ManagerPath();
    // A library that is missing or cannot be loaded gives 0 without a message; a refusal by the
    // manager is reported further down.
    if (path.empty() || GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return 0;
    HMODULE library = LoadLibrary(path.c_str());
    if (library == nullptr)
        return 0;
    // The entry point is looked up by its ordinal, 1, not by name.
    auto entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCE(1))));
    if (entry == nullptr) {
        FreeLibrary(library);
        return 0;
    }
    g.library = library;
    // CallManager goes through g.entry, so it has to be set before the opening call and is cleared
    // again if the manager refuses.
    g.entry = entry;
    // The manager takes a pointer to the window handle, hence the local copy.
    HWND parent = g.parent;
    if (CallManager(DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS) {
        ReportTwainError(kTwainManagerRefused);
        ManagerRefusedLastOpen = true;
        g.entry = nullptr;
        g.library = nullptr;
        FreeLibrary(library);
        return 0;
    }
    g.managerOpen = true;
    return 1;
}

int CloseTwainSourceManager()
{
    if (!g.managerOpen)
        return 1;
    g.sourceOpen = false;
    HWND parent = g.parent;
    // The library is unloaded only once the manager has agreed to close. After a refusal the entry
    // stays valid and a later call can try again.
    if (CallManager(DAT_PARENT, MSG_CLOSEDSM, &parent) == TWRC_SUCCESS) {
        g.managerOpen = false;
        FreeLibrary(g.library);
        g.library = nullptr;
        g.entry = nullptr;
        // The Id belongs to the session that has ended. The product name stays, so a later open
        // without a new choice, such as StartScanAndPrint without a name, asks for the same
        // source.
        g.source.Id = 0;
    }
    return g.managerOpen ? 0 : 1;
}

int SelectTwainSource(const char* name, int remember)
{
    if (!g.managerOpen)
        return 0;
    TW_IDENTITY chosen{};
    if (name != nullptr) {
        // The comparison covers the length of the given name, so it is a match on the beginning:
        // "Flat" finds "Flatbed", and the first match in the manager's order wins.
        const size_t length = std::min(std::strlen(name), kSourceNameLimit);
        bool found = false;
        const bool readable = WalkSources([&](const TW_IDENTITY& id) {
            if (std::strncmp(id.ProductName, name, length) == 0) {
                chosen = id;
                found = true;
                return false;
            }
            return true;
        });
        if (!readable || !found) {
            ReportTwainError(kTwainSourceNotFound);
            return 0;
        }
    } else {
        chosen = g.source;
        // The selection dialog starts from the default source; if that cannot be read, the
        // previous choice stays in the record.
        CallManager(DAT_IDENTITY, MSG_GETDEFAULT, &chosen);
        // The program's windows are disabled while the manager's dialog is up, and enabled again
        // before the owner window is made active.
        DisableEngineWindows();
        const TW_UINT16 rc = CallManager(DAT_IDENTITY, MSG_USERSELECT, &chosen);
        EnableEngineWindows();
        if (HWND owner = GetEngineOwnerWindow())
            SetActiveWindow(owner);
        // Cancelling is no error: nothing is reported, and g.source keeps the earlier choice, as
        // it does on the other failures here.
        if (rc == TWRC_CANCEL)
            return 0;
        if (rc != TWRC_SUCCESS) {
            ReportTwainError(kTwainSourceNotFound);
            return 0;
        }
    }
    // The path of the chosen source goes into the Twain section of win.ini as the default. If the
    // path cannot be read, the choice still holds for this session.
    if (remember != 0) {
        TW_TWUNKIDENTITY unknown{};
        unknown.identity = chosen;
        std::memset(unknown.dsPath, 0, sizeof unknown.dsPath);
        if (CallManager(DAT_TWUNKIDENTITY, MSG_GET, &unknown) == TWRC_SUCCESS)
            WriteProfileString("Twain", "Default Source", unknown.dsPath);
    }
    g.source = chosen;
    return 1;
}

int OpenTwainSource()
{
    if (g.managerOpen && !g.sourceOpen) {
        // The manager fills in the Id in g.source, by which CallTwainSource then addresses the
        // source. A source that is already open counts as success, whichever one it is.
        if (CallManager(DAT_IDENTITY, MSG_OPENDS, &g.source) == TWRC_SUCCESS)
            g.sourceOpen = true;
    }
    return g.sourceOpen ? 1 : 0;
}

int CloseTwainSource()
{
    if (g.sourceOpen) {
        g.sourceEnabled = false;
        if (CallManager(DAT_IDENTITY, MSG_CLOSEDS, &g.source) == TWRC_SUCCESS)
            g.sourceOpen = false;
    }
    return g.sourceOpen ? 0 : 1;
}

int EnableTwainSource()
{
    if (!g.sourceOpen)
        return 0;
    TW_USERINTERFACE ui{};
    // The feeder option overrides showSourceDialog, but only with a feeder switched on and loaded.
    // The two flags kept here record what happened, and OnTwainTransferReady reads dialogShown to
    // decide whether the session may stay open.
    if (g.options.withoutDialogWhenFeederReady != 0 && IsTwainFeederReady() != 0) {
        ui.ShowUI = 0;
        g.settings.acquiredWithoutDialog = 1;
        g.settings.dialogShown = 0;
    } else {
        ui.ShowUI = g.options.showSourceDialog != 0 ? 1 : 0;
        g.settings.acquiredWithoutDialog = 0;
        g.settings.dialogShown = ui.ShowUI;
    }
    // This has to come before the source is enabled, since TWAIN accepts a new layout only until
    // then. With the source's dialog shown, its area is left alone.
    if (g.options.setScanArea != 0 && ui.ShowUI == 0)
        SetTwainScanArea();
    ui.ModalUI = 0;
    ui.hParent = g.parent;
    if (CallTwainSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS)
        return 0;
    g.sourceEnabled = true;
    return 1;
}

int DisableTwainSource()
{
    if (g.sourceEnabled) {
        TW_USERINTERFACE ui{};
        ui.ShowUI = 0;
        ui.hParent = g.parent;
        // The flags change only when the source agrees; after a refusal it still counts as enabled
        // and the result is 0.
        if (CallTwainSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) == TWRC_SUCCESS) {
            g.sourceEnabled = false;
            g.settings.acquiredWithoutDialog = 0;
            g.settings.dialogShown = 0;
        }
    }
    return g.sourceEnabled ? 0 : 1;
}

int RestartTwainSource()
{
    DisableTwainSource();
    return EnableTwainSource();
}

int IsTwainFeederReady()
{
    // Both start at 0 because a read can succeed without storing a value, and a 16-bit answer
    // fills just the lower half. A source that does not know these capabilities counts as not
    // ready.
    TW_UINT32 enabled = 0;
    TW_UINT32 loaded = 0;
    if (GetTwainCapability(CAP_FEEDERENABLED, MSG_GET, &enabled) != TWRC_SUCCESS || enabled == 0)
        return 0;
    if (GetTwainCapability(CAP_FEEDERLOADED, MSG_GET, &loaded) != TWRC_SUCCESS || loaded == 0)
        return 0;
    return 1;
}

int EnableTwainSourceIfFeederReady() { return IsTwainFeederReady() != 0 ? EnableTwainSource() : 0; }

int IsTwainSourceOpen() { return g.sourceOpen ? 1 : 0; }
int IsTwainManagerOpen() { return g.managerOpen ? 1 : 0; }
const TW_IDENTITY& GetTwainSourceIdentity() { return g.source; }

int SetTwainAcquireOptions(const TwainAcquireOptions* options)
{
    if (options != nullptr)
        g.options = *options;
    return 0;
}

int GetTwainAcquireOptions(TwainAcquireOptions* options)
{
    if (options != nullptr)
        *options = g.options;
    return 0;
}

int QueryTwainImageSettings(TwainImageSettings* settings, int mode)
{
    // Mode 0 only copies the kept settings. Another mode asks the source first: 2 for the current
    // values, 3 for the defaults, 7 to reset them, and a number not listed sends MSG_GET.
    if (mode != 0) {
        TW_UINT16 message = MSG_GET;
        switch (mode) {
        case 3: message = MSG_GETDEFAULT; break;
        case 2: message = MSG_GETCURRENT; break;
        case 7: message = MSG_RESET; break;
        default: break;
        }
        const TW_UINT16 caps[] = {ICAP_PIXELTYPE, ICAP_CONTRAST,     ICAP_BRIGHTNESS,  ICAP_XSCALING,
                                  ICAP_YSCALING,  ICAP_XRESOLUTION, ICAP_YRESOLUTION};
        // Paired with caps by index, so the two lists must keep the same order.
        int16_t* fields[] = {&g.settings.pixelType, &g.settings.contrast, &g.settings.brightness,
                             &g.settings.xScaling,  &g.settings.yScaling, &g.settings.xResolution,
                             &g.settings.yResolution};
        for (size_t i = 0; i < std::size(caps); ++i) {
            TW_UINT32 item = 0;
            // Leaving early keeps the fields read so far in the session, while the caller's record
            // is not written.
            if (GetTwainCapability(caps[i], message, &item) != TWRC_SUCCESS)
                return -4;
            // Scaling factors are kept as percentages, so 1.0 becomes 100; a resolution of 300.0
            // stays 300.
            const bool scaling = caps[i] == ICAP_XSCALING || caps[i] == ICAP_YSCALING;
            *fields[i] = scaling ? Hundredths(item) : Whole(item);
        }
    }
    if (settings != nullptr)
        *settings = g.settings;
    return 0;
}

int SetTwainImageSettings(TwainImageSettings* settings)
{
    if (settings == nullptr)
        return 0;
    // Kept before anything is sent, so the session remembers the settings even with no source open
    // or when the source refuses them.
    g.settings = *settings;
    if (SetTwainCapability(ICAP_PIXELTYPE, TWTY_UINT16, MSG_SET, static_cast<TW_UINT16>(settings->pixelType)) !=
        TWRC_SUCCESS) {
        // A scanner that refuses colour is tried with grey, and the caller's record is changed
        // too, so the caller can see what was agreed. Refusal of another pixel type ends with -4.
        if (settings->pixelType != TWPT_RGB ||
            SetTwainCapability(ICAP_PIXELTYPE, TWTY_UINT16, MSG_SET, TWPT_GRAY) != TWRC_SUCCESS)
            return -4;
        settings->pixelType = TWPT_GRAY;
        g.settings.pixelType = TWPT_GRAY;
    }
    auto fix = [](int32_t whole) {
        TW_FIX32 f{static_cast<TW_INT16>(whole), 0};
        return Fix32ToItem(f);
    };
    // Contrast and brightness go out at ten times the kept number, 50 as 500, while the
    // resolutions are sent unchanged.
    const std::pair<TW_UINT16, int32_t> values[] = {{ICAP_CONTRAST, settings->contrast * 10},
                                                    {ICAP_BRIGHTNESS, settings->brightness * 10},
                                                    {ICAP_XRESOLUTION, settings->xResolution},
                                                    {ICAP_YRESOLUTION, settings->yResolution}};
    // Stops at the first refusal; the values sent before it stay in force in the source.
    for (const auto& [cap, value] : values) {
        if (SetTwainCapability(cap, TWTY_FIX32, MSG_SET, fix(value)) != TWRC_SUCCESS)
            return -4;
    }
    return 0;
}

void SetTwainTransferCallbacks(const TwainTransferCallbacks* callbacks)
{
    // Starting from a fresh record means no callback of an earlier job survives, and a null member
    // keeps its default.
    g.callbacks = TwainTransferCallbacks{};
    if (callbacks == nullptr)
        return;
    if (callbacks->waitLoop != nullptr)
        g.callbacks.waitLoop = callbacks->waitLoop;
    if (callbacks->completion != nullptr)
        g.callbacks.completion = callbacks->completion;
}

// ---- Capabilities ------------------------------------------------------------------

TW_UINT16 CallTwainSource(TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data)
{
    // Only the library is checked here. Whether the source is open and in the right state for the
    // message is up to the caller.
    if (g.entry == nullptr)
        return TWRC_FAILURE;
    return g.entry(&g.app, &g.source, group, dataType, message, data);
}

TW_UINT16 GetTwainCapability(TW_UINT16 capability, TW_UINT16 message, void* out)
{
    // The source may answer in the container type it prefers, so the kinds are told apart below.
    TW_CAPABILITY cap{capability, TWON_DONTCARE16, nullptr};
    const TW_UINT16 rc = CallTwainSource(DG_CONTROL, DAT_CAPABILITY, message, &cap);
    if (cap.hContainer == nullptr)
        return rc;
    const size_t size = GlobalSize(cap.hContainer);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(cap.hContainer));
    if (rc == TWRC_SUCCESS && bytes != nullptr && size >= 2 && out != nullptr) {
        // The container kinds all begin with a two-byte item type, low byte first.
        const TW_UINT16 type = static_cast<TW_UINT16>(bytes[0] | (bytes[1] << 8));
        const size_t width = ItemWidth(type);
        const uint8_t* item = nullptr;
        // Types up to TWTY_FIX32 fit in four bytes. Frames and strings are wider than the 32-bit
        // variables callers pass, so they are not copied.
        if (type <= TWTY_FIX32) {
            // The block must be large enough for the item's full width; otherwise nothing is
            // copied.
            if (cap.ConType == TWON_ONEVALUE && size >= offsetof(TW_ONEVALUE, Item) + width) {
                item = bytes + offsetof(TW_ONEVALUE, Item);
            } else if (cap.ConType == TWON_RANGE && size >= sizeof(TW_RANGE)) {
                item = bytes + offsetof(TW_RANGE, CurrentValue);
            } else if (cap.ConType == TWON_ENUMERATION && size >= offsetof(TW_ENUMERATION, ItemList)) {
                // The current item, when the list holds it.
                const TW_UINT32 count = ReadItem(bytes + offsetof(TW_ENUMERATION, NumItems), 4);
                const TW_UINT32 current = ReadItem(bytes + offsetof(TW_ENUMERATION, CurrentIndex), 4);
                const size_t header = offsetof(TW_ENUMERATION, ItemList);
                // The index is checked against the stated count and against the items that really
                // fit in the block: with 2-byte items and 6 bytes after the header, indexes 0 to 2
                // pass. Dividing the size avoids a multiplication that could overflow.
                if (current < count && (size - header) / width > current)
                    item = bytes + header + static_cast<size_t>(current) * width;
            }
        }
        // With an array, a block that is too small or a bad index, out keeps its old value
        // although the result may still be success. Callers therefore have to initialise it.
        if (item != nullptr)
            std::memcpy(out, item, width);
    }
    if (bytes != nullptr)
        GlobalUnlock(cap.hContainer);
    // The source allocates the container and the application has to free it, also when the call
    // has failed.
    GlobalFree(cap.hContainer);
    return rc;
}

TW_UINT16 SetTwainCapability(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT16 message, TW_UINT32 value)
{
    HGLOBAL block = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (block == nullptr)
        return TWRC_FAILURE;
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(block));
    one->ItemType = itemType;
    // The value is stored as raw bits, so a TW_FIX32 must be packed with Fix32ToItem before it is
    // passed here.
    one->Item = value;
    // The block is unlocked before the call because the source locks the handle itself, and it is
    // freed here afterwards since the application keeps ownership on MSG_SET.
    GlobalUnlock(block);
    TW_CAPABILITY cap{capability, TWON_ONEVALUE, block};
    const TW_UINT16 rc = CallTwainSource(DG_CONTROL, DAT_CAPABILITY, message, &cap);
    GlobalFree(block);
    return rc;
}

HGLOBAL BuildTwainEnumeration(TW_UINT16 itemType, const TW_UINT32* items, TW_UINT32 count, TW_UINT32 current,
                              TW_UINT32 defaultIndex, TW_UINT16 message, HGLOBAL reuse)
{
    const size_t width = ItemWidth(itemType);
    const size_t header = offsetof(TW_ENUMERATION, ItemList);
    // Keeps the block size within 32 bits. A null list is accepted only for a count of 0, which
    // gives a container with just its header.
    if (count > (UINT32_MAX - header) / width || (count != 0 && items == nullptr))
        return nullptr;
    // Three 2-byte items need the header plus 6 bytes. If the allocation fails, the lock below
    // gives null and so does the function.
    HGLOBAL block = ContainerBlock(header + count * width, message, reuse);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    if (bytes == nullptr)
        return nullptr;
    WriteItem(bytes, 2, itemType);
    WriteItem(bytes + offsetof(TW_ENUMERATION, NumItems), 4, count);
    WriteItem(bytes + offsetof(TW_ENUMERATION, CurrentIndex), 4, current);
    WriteItem(bytes + offsetof(TW_ENUMERATION, DefaultIndex), 4, defaultIndex);
    // The items follow each other without padding, as GetTwainCapability expects when it reads a
    // list.
    for (TW_UINT32 i = 0; i < count; ++i)
        WriteItem(bytes + header + i * width, width, items[i]);
    GlobalUnlock(block);
    // The block is returned unlocked and the caller frees it. It may be the same handle as reuse,
    // which must then not be freed twice.
    return block;
}

HGLOBAL BuildTwainArray(TW_UINT16 itemType, const TW_UINT32* items, TW_UINT32 count, TW_UINT16 message,
                        HGLOBAL reuse)
{
    const size_t width = ItemWidth(itemType);
    const size_t header = offsetof(TW_ARRAY, ItemList);
    // The same size and null checks as for the enumeration; an array has no current or default
    // index.
    if (count > (UINT32_MAX - header) / width || (count != 0 && items == nullptr))
        return nullptr;
    HGLOBAL block = ContainerBlock(header + count * width, message, reuse);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    if (bytes == nullptr)
        return nullptr;
    WriteItem(bytes, 2, itemType);
    WriteItem(bytes + offsetof(TW_ARRAY, NumItems), 4, count);
    for (TW_UINT32 i = 0; i < count; ++i)
        WriteItem(bytes + header + i * width, width, items[i]);
    GlobalUnlock(block);
    return block;
}

HGLOBAL BuildTwainRange(TW_UINT16 itemType, TW_UINT32 minValue, TW_UINT32 maxValue, TW_UINT32 step,
                        TW_UINT32 defaultValue, TW_UINT32 current, TW_UINT16 message, HGLOBAL reuse)
{
    // A range has a fixed size, so there is no count to check. Its five values take 32 bits each
    // whatever the item type, so fixed-point numbers must already be packed.
    HGLOBAL block = ContainerBlock(sizeof(TW_RANGE), message, reuse);
    auto* range = static_cast<TW_RANGE*>(GlobalLock(block));
    if (range == nullptr)
        return nullptr;
    range->ItemType = itemType;
    range->MinValue = minValue;
    range->MaxValue = maxValue;
    range->StepSize = step;
    range->DefaultValue = defaultValue;
    range->CurrentValue = current;
    GlobalUnlock(block);
    return block;
}

TW_UINT16 SetTwainCapabilityEnumeration(TW_UINT16 capability, TW_UINT16 itemType, const TW_UINT32* items,
                                        TW_UINT32 count, TW_UINT32 current)
{
    // The current index, a position in items and not a value, is also sent as the default index.
    HGLOBAL block = BuildTwainEnumeration(itemType, items, count, current, current, MSG_SET, nullptr);
    if (block == nullptr)
        return TWRC_FAILURE;
    TW_CAPABILITY cap{capability, TWON_ENUMERATION, block};
    const TW_UINT16 rc = CallTwainSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    GlobalFree(block);
    return rc;
}

// ---- The acquisition's steps ---------------------------------------------------------

int QueryTwainFileFormats(int* count, int16_t* codes, const char* sourceName)
{
    if (count != nullptr)
        *count = 0;
    if (!OpenTwainSourceManager())
        return 0;
    // Without a name the default source is asked, not the one used last.
    ClearSourceIdentity();
    int result = 0;
    if ((sourceName == nullptr || SelectTwainSource(sourceName, 0)) && OpenTwainSource()) {
        TW_UINT32 mechanism = 0;
        // Support for file transfer is found out by trying to set it; the mechanism read
        // beforehand is put back at once.
        if (GetTwainCapability(ICAP_XFERMECH, MSG_GET, &mechanism) == TWRC_SUCCESS &&
            SetTwainCapability(ICAP_XFERMECH, TWTY_UINT16, MSG_SET, TWSX_FILE) == TWRC_SUCCESS) {
            SetTwainCapability(ICAP_XFERMECH, TWTY_UINT16, MSG_SET, mechanism);
            result = 1;
            if (count != nullptr && codes != nullptr) {
                TW_UINT32 format = 0;
                GetTwainCapability(ICAP_IMAGEFILEFORMAT, MSG_GET, &format);
                // Pairs the TWAIN formats with the program's own codes, the ones
                // AcquireByFileTransfer accepts. A source that takes TIFF and BMP but not JFIF
                // yields the codes 0 and 7, a count of 2 and the result 1.
                const std::pair<TW_UINT16, int16_t> formats[] = {{TWFF_TIFF, 0}, {TWFF_JFIF, 11}, {TWFF_BMP, 7}};
                int listed = 0;
                for (const auto& [twain, code] : formats) {
                    if (SetTwainCapability(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, MSG_SET, twain) == TWRC_SUCCESS)
                        codes[listed++] = code;
                }
                // The trials have changed the source's format, so the one it had before is set
                // again.
                SetTwainCapability(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, MSG_SET, format);
                *count = listed;
                // When the caller passes no arrays, 1 means just that file transfer works; with
                // them, at least one format must have been accepted.
                result = listed > 0 ? 1 : 0;
            }
        }
    }
    // The query keeps nothing open; the acquisition that follows connects again from the start.
    CloseTwainSource();
    CloseTwainSourceManager();
    return result;
}

int AcquireByMemoryTransfer(const char* sourceName)
{
    if (!OpenTwainSourceManager()) {
        // A refusal of the manager has been reported already.
        if (!ManagerRefusedLastOpen)
            ReportTwainError(kTwainManagerRefused);
        return 0;
    }
    ClearSourceIdentity();
    if ((sourceName != nullptr && !SelectTwainSource(sourceName, 0)) || !OpenTwainSource()) {
        CloseTwainSourceManager();
        return 0;
    }
    int code = 0;
    // The mechanism has to be agreed before the source is enabled. On success the session stays
    // open, and the images come later through ProcessTwainEvent.
    if (SetTwainCapability(ICAP_XFERMECH, TWTY_UINT16, MSG_SET, TWSX_MEMORY) != TWRC_SUCCESS)
        code = kTwainMechanismRefused;
    else if (!EnableTwainSource())
        code = kTwainEnableFailed;
    else
        return 1;
    ReportTwainError(code);
    CloseTwainSource();
    CloseTwainSourceManager();
    return 0;
}

int AcquireByFileTransfer(int16_t fileType, const char* sourceName)
{
    if (!OpenTwainSourceManager()) {
        if (!ManagerRefusedLastOpen)
            ReportTwainError(0);
        return 0;
    }
    ClearSourceIdentity();
    int code = 0;
    bool reported = false;
    TW_UINT16 format = 0;
    // Type 0 needs no branch below, because format already holds 0, which is TWFF_TIFF. An unknown
    // type is turned away only after the source has been opened and set to file transfer.
    const bool known = fileType == 0 || fileType == 7 || fileType == 11;
    if (fileType == 7)
        format = TWFF_BMP;
    else if (fileType == 11)
        format = TWFF_JFIF;
    if (sourceName != nullptr && !SelectTwainSource(sourceName, 0)) {
        code = kTwainMechanismRefused;
        // SelectTwainSource has already told the user, so the report at the end is skipped.
        reported = true;
    } else if (!OpenTwainSource() ||
               SetTwainCapability(ICAP_XFERMECH, TWTY_UINT16, MSG_SET, TWSX_FILE) != TWRC_SUCCESS) {
        code = kTwainMechanismRefused;
    } else if (!known || SetTwainCapability(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, MSG_SET, format) != TWRC_SUCCESS ||
               !EnableTwainSource()) {
        code = kTwainEnableFailed;
    } else {
        return 1;
    }
    CloseTwainSource();
    CloseTwainSourceManager();
    if (!reported)
        ReportTwainError(code);
    return 0;
}

void SetTwainScanArea()
{
    SetTwainCapability(ICAP_UNITS, TWTY_UINT16, MSG_SET, TWUN_PIXELS);
    TW_IMAGELAYOUT layout{};
    if (CallTwainSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &layout) == TWRC_SUCCESS) {
        constexpr int kLargestSide = 3300;
        // A side longer than 3300 pixels is cut from its far edge: left 0 and right 5000 become 0
        // and 3300.
        if (layout.Frame.Right.Whole - layout.Frame.Left.Whole > kLargestSide)
            layout.Frame.Right.Whole = static_cast<TW_INT16>(layout.Frame.Left.Whole + kLargestSide);
        if (layout.Frame.Bottom.Whole - layout.Frame.Top.Whole > kLargestSide)
            layout.Frame.Bottom.Whole = static_cast<TW_INT16>(layout.Frame.Top.Whole + kLargestSide);
        CallTwainSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    }
    // The units change before the second frame is sent, because the same numbers would otherwise
    // be taken as pixels.
    SetTwainCapability(ICAP_UNITS, TWTY_UINT16, MSG_SET, TWUN_INCHES);
    // 0x8000 is half of 65536, so the right edge lies at 8.5 inches and the bottom edge at 11. The
    // answers are not checked, and a source that refuses the frame keeps its own.
    layout.Frame.Right = TW_FIX32{8, 0x8000};
    layout.Frame.Bottom = TW_FIX32{11, 0};
    CallTwainSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
}

int MoveTwainScanArea(int dxHundredths, int dyHundredths)
{
    // A result of 0 covers both no movement asked for and a refusal; 1 means the source took the
    // new frame.
    if (dxHundredths == 0 && dyHundredths == 0)
        return 0;
    if (SetTwainCapability(ICAP_UNITS, TWTY_UINT16, MSG_SET, TWUN_INCHES) != TWRC_SUCCESS)
        return 0;
    TW_IMAGELAYOUT layout{};
    if (CallTwainSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout) != TWRC_SUCCESS)
        return 0;
    const double dx = dxHundredths / 100.0, dy = dyHundredths / 100.0;
    // Opposite edges move by the same amount, so the size is kept: an offset of 25 takes left 0
    // and right 8.5 to 0.25 and 8.75 inches.
    auto moved = [](TW_FIX32 edge, double by) { return FloatToFix32(Fix32ToFloat(edge) + by); };
    layout.Frame.Left = moved(layout.Frame.Left, dx);
    layout.Frame.Right = moved(layout.Frame.Right, dx);
    layout.Frame.Top = moved(layout.Frame.Top, dy);
    layout.Frame.Bottom = moved(layout.Frame.Bottom, dy);
    const TW_UINT16 rc = CallTwainSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    // TWRC_CHECKSTATUS means the source took the frame with some adjustment, which still counts as
    // moved.
    return rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS ? 1 : 0;
}

void OnTwainTransferReady()
{
    if (g.callbacks.waitLoop != nullptr)
        g.callbacks.waitLoop();
    else
        RunTwainMemoryTransfers();
    // The session stays open for further scans only when the source's dialog was shown and
    // autoClose is 0. Otherwise it ends here as if the user had closed the source.
    if (!(g.autoClose == 0 && g.settings.dialogShown != 0))
        OnTwainCloseRequest();
}

void OnTwainCloseRequest()
{
    // The completion runs while the source is still open, so it can send settings back, as
    // ScanAndPrintFinished does.
    if (g.callbacks.completion != nullptr)
        g.callbacks.completion();
    CloseTwainSession();
}

// Passing null clears the replacements, so the real code runs again.
void SetTwainCallsForTests(const TwainCalls* calls) { g_calls = calls != nullptr ? *calls : TwainCalls{}; }
