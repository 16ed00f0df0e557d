// Entry points kept for engine features that this program does not have:
// the command dispatchers, the image windows, the acquisition and the
// dialog kit call them where a feature once plugged in, and each gives its
// fixed empty answer so that the caller takes its ordinary course.
#pragma once

#include <cstdint>

#include "services/DialogKitTable.h"

struct ImageWindowRecord;
struct ImageDescriptorRecord;

// The action of the engine commands that the image documents' dispatchers
// have no action of their own for: answers 0.
int32_t IgnoreImageCommand(ImageWindowRecord* window, int32_t command);
// The dispatchers' second action for such commands: does nothing.
void IgnoreImageCommandAction(ImageWindowRecord* window, int32_t command);
// Told after an image window's zoom or scroll origin changed.
void ImageWindowZoomChangedHook(ImageWindowRecord* window);
// Told when the application's command 32904 has made an image descriptor.
using NewImageCallback = void (*)(ImageDescriptorRecord* image);
void NewImageDescriptorHook(ImageDescriptorRecord* image, NewImageCallback callback);
// Asked by the acquisition's direct-transfer band sink: answers 0.
int32_t DirectTransferBandHook(const void* band, int32_t rows);
// Asked by the histogram of a selection: answers 0.
int32_t SelectionHistogramHook(const void* histogram);

// The remaining spare entry points.
int32_t SpareHookAnswerZero();
int32_t SpareHookAnswerOne();
int32_t SpareHookAnswerTwentyTwo();
void SpareHookNothing();

// The dialog kit's own: the two creation hooks around every dialog's
// creation, the hook called before a record's dialog-level hooks, and the
// activation hook.
void DialogCreationHook();
void DialogCreatedHook();
void DialogCallbackHook(WindowRef ref);
int32_t DialogActivationHook();
