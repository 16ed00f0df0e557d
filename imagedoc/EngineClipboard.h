// The image the engine holds on the clipboard, as the main window hands it
// to the system clipboard: rendered on demand in the format another window
// asks for, and let go when the system clipboard is emptied by someone
// else. The engine holds no clipboard image until Cut and Copy make one.
#pragma once

#include "platform/win/WinTypes.h"

// The engine's clipboard image in `format` (a CF_DIB memory handle, a
// CF_BITMAP bitmap or a CF_PALETTE palette); null when the engine holds no
// image or it cannot be rendered in that format.
HANDLE RenderClipboardFormat(UINT format);

// Frees the engine's clipboard image, when it holds one.
void ReleaseEngineClipboard();
