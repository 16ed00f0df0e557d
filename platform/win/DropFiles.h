// Files dropped on a window from outside the program. A window that takes
// them has WS_EX_ACCEPTFILES (DragAcceptFiles) and receives one posted
// WM_DROPFILES per drop, its wParam an HDROP: a global memory block that
// lists the files and the point of the drop. The receiver reads it with
// DragQueryFile and DragQueryPoint and frees it with DragFinish.
//
// The block is a DROPFILES header followed, at `pFiles` bytes from the
// start, by the file names one after another, each ended by a zero, the list
// ended by a second zero. Names are UTF-8 (or 16-bit units when `fWide` is
// set). The readers never look past the block, whoever made it.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

struct HDROP__;
using HDROP = HDROP__*;

struct DROPFILES {
    DWORD pFiles;  // offset of the file list from the start of the block
    POINT pt;      // the drop point, in the receiver's client coordinates
    BOOL fNC;      // the point lies outside the receiver's client area
    BOOL fWide;    // the names are 16-bit units
};

// Lets the window take dropped files, or stops it.
void DragAcceptFiles(HWND hwnd, BOOL accept);

// With `index` 0xFFFFFFFF, the number of files. Otherwise the name of that
// file, copied into `file` and cut to `size` characters with its terminator;
// answers the characters copied, or with a null `file` the characters the
// whole name needs. 0 for an index past the list or a block that is not a
// file list.
UINT DragQueryFile(HDROP drop, UINT index, LPSTR file, UINT size);
// The drop point in the receiver's client coordinates; TRUE when it lies in
// the client area.
BOOL DragQueryPoint(HDROP drop, POINT* pt);
// Frees the block.
void DragFinish(HDROP drop);

namespace vl::platform {

// A block listing `files` dropped at `pt` (client coordinates of the
// receiver); null when memory runs out.
HDROP CreateDropFiles(const std::vector<std::string>& files, POINT pt, bool nonClient);

// Files dropped on the screen at a point: the window under it, or the
// nearest of its ancestors, that accepts files is posted one WM_DROPFILES.
// A window of a disabled top-level window (one behind a modal window) takes
// nothing. Answers false when no window took the files.
bool DropFilesAt(POINT screen, const std::vector<std::string>& files);

} // namespace vl::platform
