/*
 * Answers each hook with a constant or does nothing, reading no argument and keeping no state, so
 * null pointers and any order of calls make no difference.
 */
#include "services/PlaceholderHooks.h"

int32_t IgnoreImageCommand(ImageWindowRecord*, int32_t) { return 0; }

void IgnoreImageCommandAction(ImageWindowRecord*, int32_t) {}

void ImageWindowZoomChangedHook(ImageWindowRecord*) {}

// The callback is not called, so callers must not wait for it.
void NewImageDescriptorHook(ImageDescriptorRecord*, NewImageCallback) {}

int32_t DirectTransferBandHook(const void*, int32_t) { return 0; }

int32_t SelectionHistogramHook(const void*) { return 0; }

int32_t SpareHookAnswerZero() { return 0; }

int32_t SpareHookAnswerOne() { return 1; }

int32_t SpareHookAnswerTwentyTwo() { return 22; }

void SpareHookNothing() {}

void DialogCreationHook() {}

void DialogCreatedHook() {}

void DialogCallbackHook(WindowRef) {}

int32_t DialogActivationHook() { return 0; }
