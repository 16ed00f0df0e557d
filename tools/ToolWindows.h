// What the application releases of the editing tools at shut-down: the tool
// windows and their drawing objects, and the buffers of the paint engine.
// Each does nothing when the thing it releases was never made.
#pragma once

// Writes "Settings" / "PalettePos" with the floating colour palette's
// visibility and position, when the palette exists.
void SavePalettePosition();
void CloseBrushPaletteDialogs();
void DestroyColorReadoutWindow();
void ReleaseNamedColorPicker();

void FreePaperTexture();
void FreeSelectionDisplayBuffers();
void FreeBrushEngine();
