// The program's side of the scanner interface: the identity it gives the
// TWAIN source manager, the connection steps (manager, source, enabling),
// capability access, the image settings and the scan area, and the
// acquisition entry that chooses a memory or a file transfer. One manager
// connection and one source exist at a time; everything runs on the
// user-interface thread, driven by the source's events that the message
// pre-translation hands to ProcessTwainEvent. The transfers themselves are
// in TwainTransfer.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Twain.h"
#include "platform/win/WinTypes.h"

struct MSG;

// Three flags: acquire without the source's dialog when the document feeder
// is ready; show the source's dialog; set the scan area before enabling.
struct TwainAcquireOptions {
    int32_t withoutDialogWhenFeederReady = 0;
    int32_t showSourceDialog = 1;
    int32_t setScanArea = 0;
};

// The settings of the last enabling and of the source's image capabilities:
// pixel type (TWPT_), contrast and brightness (whole parts), scaling in
// hundredths, resolutions in dots per inch.
struct TwainImageSettings {
    int32_t acquiredWithoutDialog = 0;
    int32_t dialogShown = 0;
    int16_t pixelType = 0;
    int16_t contrast = 0;
    int16_t brightness = 0;
    int16_t xScaling = 0;
    int16_t yScaling = 0;
    int16_t xResolution = 0;
    int16_t yResolution = 0;
};

// What runs when the source reports a transfer ready (the wait loop, which
// answers its last status) and after the source is closed at the end of its
// transfers. Null members leave the defaults: RunTwainMemoryTransfers and
// nothing.
struct TwainTransferCallbacks {
    int (*waitLoop)() = nullptr;
    void (*completion)() = nullptr;
};

// Internal failure codes of the acquisition, reported once through
// ReportTwainError with the status of the table below.
constexpr int kTwainNoDownloadName = -10;
constexpr int kTwainDownloadNotCreated = -9;
constexpr int kTwainFileLoopFailed = -8;
constexpr int kTwainFileSetupRefused = -7;
constexpr int kTwainFileNotDone = -6;
constexpr int kTwainEnableFailed = -5;
constexpr int kTwainMechanismRefused = -4;
constexpr int kTwainSourceNotFound = -3;
constexpr int kTwainManagerRefused = -2;
constexpr int kTwainDeliveryRefused = -1;
// The status an internal code is reported with (-7001 .. -7075).
int16_t TwainErrorStatus(int code);
// Reports the code's status (as code and detail); 0 and 1 show nothing.
void ReportTwainError(int code);

// ---- Start-up, commands, the message hook ----------------------------------

// Fills the identity (version 1.0, US English, protocol 1.5, groups control
// and image, "Ornello Labs", the application's name as family and product)
// for the parent window, stores the options {0, 1, 0} and looks for the
// source manager. Answers 1.
int InitTwainIdentity(HWND parent, const char* applicationName);
const TW_IDENTITY& GetTwainAppIdentity();
HWND GetTwainParentWindow();

// Whether "TWAIN_32.DLL" is in the Windows folder (looked for, not opened).
int CheckTwainInstalled();
int IsTwainInstalled();
// Whether a source is enabled now; Select Source and Acquire are enabled
// only while TWAIN is installed and this answers 0.
int IsTwainSourceEnabled();

// Select Source: the manager's selection dialog; Cancel changes nothing.
void ShowTwainSourceSelection();
// The sources the manager lists (0 when it cannot be opened).
int CountTwainSources();
// Appends each source's product name; nothing when the manager cannot be
// opened.
void EnumerateTwainSources(std::vector<std::string>* names);
// Acquires from the named source (the default one for null): a file
// transfer when downloads go into collections and the source can write a
// format, a memory transfer otherwise. Returns once the source is enabled
// (1) or failed (0); the images arrive through ProcessTwainEvent.
int RunTwainAcquire(int autoClose, const char* sourceName);
// Offered every message first while a source is open: 1 when the source
// claimed it. A transfer-ready event runs the transfers, a close request
// ends the session.
int ProcessTwainEvent(const MSG* message);
// Disables and closes the source and closes the manager.
void CloseTwainSession();

// ---- Connection steps (each answers whether its state was reached) ---------

int OpenTwainSourceManager();
int CloseTwainSourceManager();
// With a name: the first source whose product name starts with it. With
// none: the manager's selection dialog (0 silently on Cancel). `remember`
// writes the chosen source's path to WIN.INI [Twain] "Default Source".
int SelectTwainSource(const char* name, int remember);
int OpenTwainSource();
int CloseTwainSource();
int EnableTwainSource();
int DisableTwainSource();
int RestartTwainSource();
int IsTwainFeederReady();
int EnableTwainSourceIfFeederReady();
int IsTwainSourceOpen();
int IsTwainManagerOpen();
// The current source's identity (cleared before every acquisition).
const TW_IDENTITY& GetTwainSourceIdentity();

int SetTwainAcquireOptions(const TwainAcquireOptions* options);
int GetTwainAcquireOptions(TwainAcquireOptions* options);
// Mode 0 copies the stored settings; 2, 3 and 7 ask the source for the
// current, default and reset values, any other mode for MSG_GET. 0, or -4
// when a capability could not be read.
int QueryTwainImageSettings(TwainImageSettings* settings, int mode);
// Stores the settings and sends pixel type (RGB refused: grey), contrast and
// brightness (x 10) and resolutions. 0, or -4.
int SetTwainImageSettings(TwainImageSettings* settings);
void SetTwainTransferCallbacks(const TwainTransferCallbacks* callbacks);

// ---- Capabilities ----------------------------------------------------------

TW_UINT16 CallTwainSource(TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data);
// Reads a capability's value into `out` (1, 2 or 4 bytes by its item type):
// a one-value's item, an enumeration's current item, a range's current
// value. The TWAIN return code.
TW_UINT16 GetTwainCapability(TW_UINT16 capability, TW_UINT16 message, void* out);
// Sets a capability with a one-value container.
TW_UINT16 SetTwainCapability(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT16 message, TW_UINT32 value);
// Containers in moveable global blocks, items sized by type; a block given
// is reused for MSG_SET when it is large enough. Null when memory is out.
HGLOBAL BuildTwainEnumeration(TW_UINT16 itemType, const TW_UINT32* items, TW_UINT32 count, TW_UINT32 current,
                              TW_UINT32 defaultIndex, TW_UINT16 message, HGLOBAL reuse);
HGLOBAL BuildTwainArray(TW_UINT16 itemType, const TW_UINT32* items, TW_UINT32 count, TW_UINT16 message,
                        HGLOBAL reuse);
HGLOBAL BuildTwainRange(TW_UINT16 itemType, TW_UINT32 minValue, TW_UINT32 maxValue, TW_UINT32 step,
                        TW_UINT32 defaultValue, TW_UINT32 current, TW_UINT16 message, HGLOBAL reuse);
TW_UINT16 SetTwainCapabilityEnumeration(TW_UINT16 capability, TW_UINT16 itemType, const TW_UINT32* items,
                                        TW_UINT32 count, TW_UINT32 current);

// ---- The acquisition's steps -------------------------------------------------

// The application's file-type codes (0 TIFF, 11 JPEG, 7 BMP) the named
// source can write; whether any was listed. Lists may be null.
int QueryTwainFileFormats(int* count, int16_t* codes, const char* sourceName);
int AcquireByMemoryTransfer(const char* sourceName);
int AcquireByFileTransfer(int16_t fileType, const char* sourceName);
// Pixels, the default frame cut to 3300 pixels, then inches and 8.5 x 11.
void SetTwainScanArea();
// Moves the source's current scan area by dx, dy hundredths of an inch
// (the source keeps it on its bed: an edge that would leave the bed stops
// at the bed's end). Asked in inches; the source must be open and not yet
// enabled. 1 when the source took the moved area, 0 otherwise (nothing is
// asked when both offsets are 0).
int MoveTwainScanArea(int dxHundredths, int dyHundredths);
void OnTwainTransferReady();
void OnTwainCloseRequest();

// Tests stand in for the whole session here (null restores it): a member
// set answers instead of the session's own step.
struct TwainCalls {
    int (*isInstalled)() = nullptr;
    int (*isBusy)() = nullptr;
    int (*countSources)() = nullptr;
    void (*acquire)(int flag, const char* sourceName) = nullptr;
    int (*processMessage)(const MSG* message) = nullptr;
    void (*selectSource)() = nullptr;
};
void SetTwainCallsForTests(const TwainCalls* calls);
