// The calls through which an image view hands its mouse input and its
// repaints to the editing tools: the engine's mouse procedure for windows
// without a tool object, the text box's commit, the test that picks a
// tool's status hint, the erasing of the selection outline and the repaint
// of an image area in every window showing it. Each has a small working
// body here (DefaultViewToolCalls); the tools install their own as they
// grow, and tests install recording ones. The public functions
// (ViewMouseDispatch.h, TextObjectLayer.h, SelectionOutline.h,
// ToolRepaint.h) go through the table installed.
#pragma once

#include <cstdint>

struct ImageWindowRecord;
struct ShortRect;

struct ViewToolCalls {
    int16_t (*viewToolMouseDispatch)(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);
    void (*commitTextEdit)(ImageWindowRecord* window);
    int (*testToolHintState)(const ImageWindowRecord* window);
    void (*eraseSelectionOutline)(ImageWindowRecord* window);
    void (*refreshImageArea)(const ShortRect* area);
};

// Installs a table; null goes back to the working bodies. The table is kept
// by address: it must outlive its use.
void SetViewToolCalls(const ViewToolCalls* calls);
const ViewToolCalls& GetViewToolCalls();
const ViewToolCalls& DefaultViewToolCalls();
