// The engine's own notion of the current tool: a 16-bit engine tool code
// (-1 for none; 29 the crop frame, 80 to 86 the shape helpers, ...) that the
// tool objects and the view commands make current, and the image mouse mode
// (29 crop frame, 30 free resize, 31 free rotate, 257 and 258 straighten, or
// a view command's mode such as 18 and 27 for zooming). The image view
// reads the mouse mode first and the effective code when no mode is set.
#pragma once

#include <cstdint>

struct ImageWindowRecord;

// Makes the engine tool of that code current; the current code again
// changes nothing; -1 leaves none current.
void SelectTool(int16_t code);
// No engine tool is current.
void DeselectEngineTool();
// The current engine tool code (-1 for none).
int16_t GetEffectiveToolId();

int16_t GetImageMouseMode();
void SetImageMouseMode(int16_t mode);
// Removes a crop frame the window shows but has not applied (through
// EditToolCalls.h; the crop tool draws none yet).
void CancelCropFrame(ImageWindowRecord* window);

// Back to no engine tool and no mouse mode (a new engine start, or a test).
void ResetEngineToolState();
