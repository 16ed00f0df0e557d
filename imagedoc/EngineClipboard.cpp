#include "imagedoc/EngineClipboard.h"

// Nothing puts an image on the engine's clipboard yet, so there is never one
// to render or to let go.
HANDLE RenderClipboardFormat(UINT) { return nullptr; }

void ReleaseEngineClipboard() {}
