// The engine's statuses, in one table. Every engine routine answers a signed
// 16-bit status: 0 success, any negative value a failure, and callers test
// the sign. The text shown for a failure is string number -status of the
// resource library (string 7001 for -7001), so the values are fixed.
//
// -12345 means that the operation failed and the user has already been told,
// or has cancelled: it is passed up through every layer unchanged and no box
// is ever shown for it.
//
// Some values also travel as the detail of a report, to say where a general
// failure happened (-7001 with the detail -6003, for instance).
#pragma once

#include <cstdint>

constexpr int16_t kStatusAlreadyReported = -12345;

// Memory and files.
constexpr int16_t kStatusOutOfMemory = -7001; // also the general failure of an operation
constexpr int16_t kStatusWriteFailed = -7003;
constexpr int16_t kStatusCannotOpenTarget = -7069; // an existing target cannot be opened for writing
constexpr int16_t kStatusNameTooLong = -7070;      // a path longer than the name buffers hold
constexpr int16_t kStatusNotSupported = -6015;     // file type or operation
constexpr int16_t kStatusFileEnded = -2;           // a file ended inside a part it announced

// Engine start-up: reported as -6001 with one of the two as detail.
constexpr int16_t kStatusEngineStartFailed = -6001;
constexpr int16_t kStatusEngineManagerFailed = -6002;

// Details of a general failure (-7001).
constexpr int16_t kDetailBufferUnavailable = -6003;    // an operation's working buffer
constexpr int16_t kDetailPointListUnavailable = -6010; // a selection gesture's point list
constexpr int16_t kDetailOperationCancelled = -6023;   // stands for -12345 when passed on as a detail

// Tiled image memory.
constexpr int16_t kStatusReservationTableFull = -7017;
constexpr int16_t kStatusReservationRefused = -7018; // answered, never reported
constexpr int16_t kStatusSpillCannotGrow = -7036;
constexpr int16_t kStatusPlaneAllocationFailed = -7046;
constexpr int16_t kStatusPlaneAllocationOwnerFull = -7047; // every reservation belongs to the owner
constexpr int16_t kStatusSpillSpaceInfo = -7049;           // OK only
constexpr int16_t kStatusSpillSpaceQuestion = -7050;       // OK and Cancel

// Image size and geometry.
constexpr int16_t kStatusImageSideTooLarge = -7030; // above 32767 pixels (1 bit) or 12288 (other depths)
constexpr int16_t kStatusTransformFailed = -7043;

// Tools and operations refusing the current image or selection.
constexpr int16_t kStatusToolNotForImage = -7009;
constexpr int16_t kStatusPatternTooLarge = -7010; // a pattern is at most 32 by 32 pixels
constexpr int16_t kStatusToolNotForSelection = -7011;
constexpr int16_t kStatusNamedColorsFailed = -7021;
constexpr int16_t kStatusActionNotForImage = -7024;
constexpr int16_t kStatusCannotActOnImage = -7034;
constexpr int16_t kStatusCannotActOnSelection = -7035;
constexpr int16_t kStatusSavedPlaneMismatch = -7066; // the saved plane's depth or type differ
constexpr int16_t kStatusTextObjectsFull = -7068;
// The restore-from-file brush has nothing to restore from; reported with the
// detail -7065 (the image has no file or no loader).
constexpr int16_t kStatusCannotRestore = -16022;
constexpr int16_t kDetailNoSavedPlane = -7065;
// A pattern fill or stamp without a chosen pattern tile.
constexpr int16_t kStatusNoPatternTile = -20107;

// A dialog cannot be created (its template is missing, for instance).
constexpr int16_t kStatusDialogFailed = -265;

// Printing.
constexpr int16_t kStatusPrintingFailed = -7005;

// Acquisition from a device.
constexpr int16_t kStatusDeviceOpenFailed = -7053;
constexpr int16_t kStatusDeviceNoResponse = -7054;
constexpr int16_t kStatusDeviceTransferFailed = -7055;
constexpr int16_t kStatusAcquireFailed = -7056;
constexpr int16_t kStatusDeviceBusy = -7071;
constexpr int16_t kStatusDeviceError = -7072;
constexpr int16_t kStatusDeviceSetupFailed = -7073;
constexpr int16_t kStatusDeviceTransferInterrupted = -7074;
constexpr int16_t kStatusDeviceNotConnected = -7075;

// Every status above but -12345: the ones a box can show and the ones that
// travel as a report's detail or come back from a lower layer and may be
// reported by a caller that passes on what it got. Each has its text in the
// resource library (a test walks this table), so no box is ever a bare
// number.
inline constexpr int16_t kStatusTable[] = {
    kStatusOutOfMemory, kStatusWriteFailed, kStatusCannotOpenTarget, kStatusNameTooLong, kStatusNotSupported,
    kStatusFileEnded, kStatusEngineStartFailed, kStatusEngineManagerFailed, kDetailBufferUnavailable,
    kDetailPointListUnavailable, kDetailOperationCancelled, kStatusReservationTableFull, kStatusReservationRefused,
    kStatusSpillCannotGrow, kStatusPlaneAllocationFailed, kStatusPlaneAllocationOwnerFull, kStatusSpillSpaceInfo,
    kStatusSpillSpaceQuestion, kStatusImageSideTooLarge, kStatusTransformFailed, kStatusToolNotForImage,
    kStatusPatternTooLarge, kStatusToolNotForSelection, kStatusNamedColorsFailed, kStatusActionNotForImage,
    kStatusCannotActOnImage, kStatusCannotActOnSelection, kStatusSavedPlaneMismatch, kStatusTextObjectsFull,
    kStatusCannotRestore, kDetailNoSavedPlane, kStatusNoPatternTile, kStatusDialogFailed, kStatusPrintingFailed,
    kStatusDeviceOpenFailed, kStatusDeviceNoResponse, kStatusDeviceTransferFailed, kStatusAcquireFailed,
    kStatusDeviceBusy, kStatusDeviceError, kStatusDeviceSetupFailed, kStatusDeviceTransferInterrupted,
    kStatusDeviceNotConnected,
};
