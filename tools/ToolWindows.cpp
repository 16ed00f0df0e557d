#include "tools/ToolWindows.h"

// The tool windows (floating colour palette, colour read-out, brush palette,
// named-colour picker) and the paint engine's buffers are made by the tools
// themselves when first used; until a tool has made one there is nothing to
// save or release, and these return at once.

void SavePalettePosition() {}

void CloseBrushPaletteDialogs() {}

void DestroyColorReadoutWindow() {}

void ReleaseNamedColorPicker() {}

void FreePaperTexture() {}

void FreeSelectionDisplayBuffers() {}

void FreeBrushEngine() {}
