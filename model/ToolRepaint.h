// What the editing tools do around a repaint of an image window. The display
// renderer tells them right before and right after it draws an area, so that
// a tool's frame and its inverting feedback come off the window and go back
// on around the new pixels; and a brush tool marks the moments it hands a
// stroke to the paint engine, during which repaints are drawn at once and
// leave the selection outline's animation running.
#pragma once

#include <cstdint>

struct ImageWindowRecord;
struct ShortRect;

// 1 while a press, move or repeat tick is handed to the paint engine.
int32_t GetToolPaintingFlag();
void SetToolPaintingFlag(int32_t flag);
// 1 (the start) unless a paint event is being handed to the paint engine,
// when the display renderer is told to keep out of the way (0).
int32_t GetDisplayEnabledFlag();
void SetDisplayEnabledFlag(int32_t flag);

// Phase 0 right before a redraw of the window, 1 right after: the frame of
// the crop, selection-frame and transform mouse modes is drawn again over
// the active window. No tool keeps a frame yet, so nothing is drawn.
void RedrawFrameForRepaint(ImageWindowRecord* window, int phase);

// Draws the current tool helper's inverting feedback once more (taking it
// off, or putting it back); the helper's answer, 0 when there is none. No
// tool makes a helper yet.
int DrawToolHelperFeedback();

// Repaints an area of the active window's image (image pixels; null or
// empty: the whole image) in every image window that shows that image:
// each window's part covering the area is invalidated, one pixel larger
// around a reduced view. Areas wider than 80 pixels show the progress
// display meanwhile, unless a tool is painting.
void RefreshImageArea(const ShortRect* area);
