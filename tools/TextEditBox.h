// Typing text in place: an edit control laid over the image window where
// the text object will stand, in the object's font at the window's zoom and
// with its alignment and colour. It edits the default text style; closing
// it stores the text as a new object or into the selected one.
//
// Three multi-line controls (left, centred, right) share the place; only the
// one of the style's alignment shows. While the box is open the main frame
// translates the "IDR_EDITBOX" accelerators instead of its own, so that
// keys such as Ctrl+A and Delete reach the control.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;
class TextStyle;

// The control id of the three edit controls.
constexpr int kTextEditControlId = 23299;
// The mode code of text entry.
constexpr int16_t kTextEntryMode = 54;

namespace textlayer {

int IsTextEditOpen(const ImageWindowRecord* window);
// Commits an open box first, then opens one (object: the selected object
// being edited, none for new text).
void BeginTextEdit(ImageWindowRecord* window, const ShortRect& windowRect, const ShortRect& imageRect,
                   const TextStyle* object);
// Closes the box and stores its text; 0.
int CommitTextEdit(ImageWindowRecord* window);
// 1 while a commit stores the text.
int IsCommitRunning();
// The image window the open box stands on; null while no box is open.
ImageWindowRecord* TextEditWindow();
// Stores the text being typed when the open box stands on a window of
// `image` (before a command changes its text layer); nothing otherwise.
void CommitTextEditOfImage(const ImageDescriptorRecord* image);
// Puts the caret where the user clicked (a point of the image window).
void PlaceEditCaret(ImageWindowRecord* window, POINT point);
void PrepareTextEntry(ImageWindowRecord* window, ShortPoint point, ShortPoint unused, int16_t mode);
int CreateEditBox(ImageWindowRecord* window, const ShortRect& windowRect, const ShortRect& imageRect,
                  const TextStyle* object);
int CloseEditBox(ImageWindowRecord* window, int existing, int unused);
void DestroyEditBoxes();
// Deletes the controls of closed boxes whose windows are gone (a closed
// box's controls otherwise wait for the next box); at engine stop.
void ReleaseClosedEditBoxes();
void SetEditBoxFont(ImageWindowRecord* window, const TextStyle* style, int redraw);
void SetEditBoxAlignment(ImageWindowRecord* window, const TextStyle* style, int redraw);
void SetEditBoxTextColor(ImageWindowRecord* window, const TextStyle* style, int redraw);
// 1 when the box edits the selected object, 0 for new text.
void SetEditCommitFlag(int existing);

// The active control (null while closed) and its font, for tests and for
// the mouse handling of the text layer.
HWND ActiveEditControl();
HFONT EditBoxFont();

} // namespace textlayer
