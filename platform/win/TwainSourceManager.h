// The scanner source manager built into the layer. DSM_Entry (Twain.h)
// answers the triplets a TWAIN 1.5 host uses, with the protocol's states: a
// triplet out of its states answers TWRC_FAILURE (condition TWCC_SEQERROR).
//
//   3 manager open --OPENDS--> 4 source open --ENABLEDS--> 5 enabled
//   5 --MSG_XFERREADY claimed by PROCESSEVENT--> 6 transfer ready
//   6 --IMAGEMEMXFER / IMAGEFILEXFER--> 7 transferring --ENDXFER--> 6 or 5
//
// Data sources come from source providers: the SANE provider (libsane,
// loaded on first use) unless a test installs providers of its own. The
// source's events travel to the enabling window as the registered message
// kTwainEventMessageName and are claimed by MSG_PROCESSEVENT.
#pragma once

#include "platform/win/Twain.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl::platform::twain {

constexpr const char* kTwainEventMessageName = "VellunaTwainSourceEvent";
constexpr const char* kSourceManagerFileName = "TWAIN_32.DLL";

// A capability's values in one form for every container: an item list
// (one value, or an enumeration with its current and default index) or a
// range. Items are held as 32-bit container items (Fix32ToItem for FIX32).
struct CapabilityValue {
    TW_UINT16 conType = TWON_ONEVALUE;
    TW_UINT16 itemType = TWTY_UINT16;
    std::vector<TW_UINT32> items;
    TW_UINT32 currentIndex = 0;
    TW_UINT32 defaultIndex = 0;
    TW_UINT32 minValue = 0, maxValue = 0, stepSize = 0, defaultValue = 0, currentValue = 0;

    static CapabilityValue One(TW_UINT16 itemType, TW_UINT32 item);
    static CapabilityValue List(TW_UINT16 itemType, std::vector<TW_UINT32> items, TW_UINT32 current,
                                TW_UINT32 defaultIndex);
    static CapabilityValue Span(TW_UINT16 itemType, TW_UINT32 min, TW_UINT32 max, TW_UINT32 step,
                                TW_UINT32 defaultValue, TW_UINT32 current);
    // The current and the default item, whatever the form.
    TW_UINT32 Current() const;
    TW_UINT32 Default() const;
};

// A source's frame in inches (left, top, right, bottom).
struct FrameInches {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Told to the source while it fills a memory block: answers false when the
// user pressed Cancel in the progress window (pumped by the call), and
// moves the progress to `rowsDone` of the image.
using TransferPulse = std::function<bool(long rowsDone)>;

// One data source as the manager drives it. Answers are TWRC_ codes; a
// failure sets *condition.
class DataSource {
public:
    virtual ~DataSource() = default;

    // Capabilities other than ICAP_UNITS, ICAP_XSCALING and ICAP_YSCALING,
    // which the manager keeps for every source. `value` of a set holds one
    // item of the caller's type.
    virtual TW_UINT16 GetCapability(TW_UINT16 cap, CapabilityValue* value, TW_UINT16* condition) = 0;
    virtual TW_UINT16 SetCapability(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item, TW_UINT16* condition) = 0;
    virtual TW_UINT16 ResetCapability(TW_UINT16 cap, TW_UINT16* condition) = 0;

    // The scan area; the default one is the whole bed.
    virtual FrameInches Frame(bool defaultFrame) = 0;
    virtual TW_UINT16 SetFrame(const FrameInches& frame, TW_UINT16* condition) = 0;

    // Transfers. StartImage begins the next image (called before its image
    // information or its first block); TWRC_CANCEL when nothing is left to
    // scan (an empty feeder).
    virtual TW_UINT16 StartImage(TW_UINT16* condition) = 0;
    virtual TW_UINT16 ImageInfo(TW_IMAGEINFO* info, TW_UINT16* condition) = 0;
    virtual TW_UINT16 Palette(TW_PALETTE8* palette, TW_UINT16* condition) = 0;
    virtual void SetupMemoryTransfer(TW_SETUPMEMXFER* setup) = 0;
    // Fills the caller's buffer with whole rows: TWRC_SUCCESS for a block,
    // TWRC_XFERDONE for the last, TWRC_CANCEL when the pulse said stop.
    virtual TW_UINT16 ReadBlock(TW_IMAGEMEMXFER* block, const TransferPulse& pulse, TW_UINT16* condition) = 0;
    // Writes the whole image into the named file in the current
    // ICAP_IMAGEFILEFORMAT; sources without files answer TWRC_FAILURE.
    virtual TW_UINT16 TransferFile(const TW_SETUPFILEXFER& setup, TW_UINT16* condition) = 0;
    // After an image ended: how many more wait (0 none, 0xFFFF some, how
    // many unknown, as a feeder that still holds paper). A waiting image
    // is begun already.
    virtual TW_UINT16 NextImagePending() = 0;
    // Abandons the image begun, and any pending ones.
    virtual void CancelImages() = 0;
    // The rows the current image has (0 when unknown), for the progress.
    virtual long ImageRows() const = 0;
    // Why the last image failed, in words for the user, as a scanner's own
    // driver tells them (empty when there is nothing to tell: a cancel, a
    // fault of the caller's). Asking clears it.
    virtual std::string TakeFailureText() { return std::string(); }
};

// What a provider lists: the name the user sees (ProductName, at most 33
// characters), its maker and family, and the path that names it for good.
struct SourceEntry {
    std::string productName;
    std::string manufacturer;
    std::string productFamily;
    std::string path;
};

class SourceProvider {
public:
    virtual ~SourceProvider() = default;
    // Whether the backend is there at all (its library found).
    virtual bool Available() = 0;
    // Brackets a manager session (MSG_OPENDSM ... MSG_CLOSEDSM).
    virtual bool Begin() = 0;
    virtual void End() = 0;
    virtual std::vector<SourceEntry> Sources() = 0;
    virtual std::unique_ptr<DataSource> Open(const SourceEntry& entry, TW_UINT16* condition) = 0;
};

// The providers asked for sources; null puts back the SANE provider. The
// manager must be closed.
void SetSourceProvidersForTests(const std::vector<SourceProvider*>* providers);

// Whether "TWAIN_32.DLL" exists: some provider is available.
bool SourceManagerPresent();
// Its path in the Windows folder, and whether a path names it (in the
// Windows folder, either separator, any case; a bare name too).
std::string SourceManagerPath();
bool IsSourceManagerPath(const std::string& path);
// The condition of the last failure DSM_Entry answered.
TW_UINT16 LastConditionCode();
// The manager's state (1..7) as the protocol numbers it.
int SourceManagerState();
// The message id the source's events arrive with.
UINT TwainEventMessage();

// The window of the open source dialog, of the device list and of the
// transfer progress (null when none is up), for tests that press their
// buttons.
HWND SourceDialogWindow();
HWND TransferProgressWindow();
// The control ids of the source's windows.
constexpr int kSourceModeCombo = 101;
constexpr int kSourceResolutionEdit = 102;
constexpr int kSourceLeftEdit = 103;
constexpr int kSourceTopEdit = 104;
constexpr int kSourceRightEdit = 105;
constexpr int kSourceBottomEdit = 106;
constexpr int kSourceScanButton = 107;
constexpr int kSourceCloseButton = 108;
constexpr int kSourceListBox = 110;
constexpr int kTransferProgressBar = 120;

} // namespace vl::platform::twain
