// The calls through which the image windows reach the editing tools while
// they draw and zoom: the preparation of the rows each band shows, the
// selection outline, the text objects and the tools' frames and feedback.
// Each has a small working body here (DefaultDisplayToolCalls); the tools
// install their own as they grow, and tests install recording ones. The
// public functions (DisplayBands.h, SelectionOutline.h, TextObjectLayer.h,
// ToolRepaint.h) go through the table installed.
#pragma once

#include <cstdint>

struct DisplayBandPlan;
struct DisplayRows;
struct ImageDescriptorRecord;
struct ImageWindowRecord;
struct ShortRect;
struct TmmRegionBuffer;

struct DisplayToolCalls {
    int16_t (*prepareDisplayBands)(ImageWindowRecord* window, DisplayBandPlan* plan);
    const uint8_t* (*fillDisplayBand)(ImageWindowRecord* window, const ShortRect& rect, TmmRegionBuffer* buffer,
                                      const DisplayRows* handedIn);
    void (*releaseDisplayBands)(ImageWindowRecord* window, TmmRegionBuffer* buffer);
    void (*drawSelectionOutline)(ImageWindowRecord* window);
    void (*syncSelectionOutlineZoom)(ImageDescriptorRecord* image);
    void (*drawTextObjects)(ImageWindowRecord* window, const ShortRect* area, int first, int second, int third);
    int (*isTextEditOpen)(const ImageWindowRecord* window);
    void (*redrawFrameForRepaint)(ImageWindowRecord* window, int phase);
    int (*drawToolHelperFeedback)();
};

// Installs a table; null goes back to the working bodies. The table is kept
// by address: it must outlive its use.
void SetDisplayToolCalls(const DisplayToolCalls* calls);
const DisplayToolCalls& GetDisplayToolCalls();
const DisplayToolCalls& DefaultDisplayToolCalls();
