#include "model/DisplayToolCalls.h"

#include "model/DisplayToolDefaults.h"

namespace {

// Nothing of these is built by the tools yet: no outline is built, no text
// object exists, no tool keeps a frame or a helper.
void DrawNoOutline(ImageWindowRecord*) {}
void SyncNoOutline(ImageDescriptorRecord*) {}
void DrawNoTextObjects(ImageWindowRecord*, const ShortRect*, int, int, int) {}
int NoTextEditOpen(const ImageWindowRecord*) { return 0; }
void RedrawNoFrame(ImageWindowRecord*, int) {}
int NoToolHelper() { return 0; }

constexpr DisplayToolCalls kDefaults{
    displaytools::PrepareBands, displaytools::FillBand, displaytools::ReleaseBands, DrawNoOutline, SyncNoOutline,
    DrawNoTextObjects,          NoTextEditOpen,         RedrawNoFrame,              NoToolHelper,
};

const DisplayToolCalls* g_calls = &kDefaults;

} // namespace

void SetDisplayToolCalls(const DisplayToolCalls* calls) { g_calls = calls ? calls : &kDefaults; }

const DisplayToolCalls& GetDisplayToolCalls() { return *g_calls; }

const DisplayToolCalls& DefaultDisplayToolCalls() { return kDefaults; }
