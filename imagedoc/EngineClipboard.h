// The engine clipboard: Cut and Copy put the selected pixels of an image's
// current plane into a tiled image of the clipboard's own, with their place
// in the image, their resolution and (for indexed pixels) their palette;
// Paste makes a floating plane of it in the target image. The same image is
// offered on the system clipboard as a packed bitmap (CF_DIB, made at once),
// with CF_BITMAP and CF_PALETTE made when someone asks for them; a CF_DIB
// that another program put there is taken into the engine clipboard before
// a paste. Another owner emptying the system clipboard frees the engine
// clipboard's image.
//
// Cut, copy and paste are journaled (category 9, no payload) and replayed:
//   operation 1 cut or copy (a cut replays as a copy: its clearing of the
//               selection is journaled by itself), 2 paste, 3 paste into
//               the selection (5059), 4 paste outside it (5052).
//
// One engine clipboard per process, on the user-interface thread.
#pragma once

#include <cstdint>

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

constexpr int16_t kCommandClipboardCut = 5042;
constexpr int16_t kCommandClipboardCopy = 5043;
constexpr int16_t kCommandClipboardPaste = 5044;
// Paste, the selection inverted first: the pasted plane shows outside it.
constexpr int16_t kCommandPasteOutsideSelection = 5052;
// Paste with the selection as it is: the pasted plane shows inside it.
constexpr int16_t kCommandPasteIntoSelection = 5059;

// Where a pasted floating plane came from, in the image's floating view
// code (ImageDescriptorRecord::layerFlags, whose low byte is the view code of
// the pasted pixels).
constexpr uint16_t kFloatPastedByPaste = 0x100;
constexpr uint16_t kFloatPastedInto = 0x200;
constexpr uint16_t kFloatPastedOutside = 0x400;

struct EngineClipboardImage {
    // The clipboard's pixels: tiled image, size, depth and type, plane mask,
    // resolution, its place in the image it came from (origin) and the
    // selection (0, 0, width, height). No tiled image: the clipboard is empty.
    ImagePlaneDescriptor plane;
    // Who the pixels' space is reserved for (0: the clipboard itself).
    uint16_t owner = 0;
    ImagePalette palette;
    int32_t paletteSaved = 0;
    // This program put the clipboard's image on the system clipboard.
    int32_t owning = 0;
    // Set while the program itself fills the system clipboard again, so that
    // the release notice this causes leaves the new image alone.
    int32_t keep = 0;
};
const EngineClipboardImage& GetEngineClipboard();

// Runs a clipboard command from the image command executor. A paste runs
// under a whole-image undo version, rolled back when it fails, and marks the
// image changed; with the engine clipboard empty it does nothing. A copy
// takes no undo version and leaves the changed mark as it was; a cut marks
// the image, its removal being an undo step of its own. A failure is
// reported once (a Cancel, -12345, shows nothing). 0 or the status.
int16_t RunEngineClipboardCommand(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command);
// The body: cut and copy (5042, 5043) and the pastes (5044, 5052, 5059; 0
// when the engine clipboard is empty). Repaints with `redraw`.
int16_t EngineClipboardTransfer(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command, int redraw);

// True while the engine clipboard holds an image.
bool HasEngineClipboard();
// Frees the engine clipboard's image; nothing while the keep flag is set.
// Also what the main window does when another owner empties the system
// clipboard.
void ReleaseEngineClipboard();

// Empties the system clipboard for the main window and puts the engine
// clipboard's image there as CF_DIB (CF_BITMAP and CF_PALETTE promised);
// the program then owns it. 0 when the clipboard does not open, else 1.
int CopyImageToClipboard(ImageDescriptorRecord* image);
// The engine clipboard's image as a CF_DIB memory block, a CF_BITMAP bitmap
// or a CF_PALETTE palette (none for images below 8 bits); null when empty or
// it cannot be made. The caller owns what it gets.
HANDLE RenderClipboardFormat(UINT format);
// The main window's answers to WM_RENDERFORMAT (the format made and set)
// and WM_RENDERALLFORMATS (CF_DIB made and set).
void RenderRequestedFormat(UINT format);
void RenderAllFormats();

// Takes the CF_DIB of the system clipboard into the engine clipboard: 0, or
// a negative status with the engine clipboard as it was. Nothing (0) when
// no CF_DIB is offered.
int16_t PasteImageFromClipboard();
// Releases the engine clipboard's image and puts the record's base plane
// there in its place: its pixels (reserved under the record's serial, which
// the clipboard keeps as their owner), its whole extent selected, and an
// indexed record's palette with the has-palette flag (cleared for others).
// The record keeps no pixels; the caller frees it.
void TakeImageIntoEngineClipboard(ImageDescriptorRecord* record);
// Reads the packed bitmap in the block into the image record through the
// BMP reader (its pixels allocated under the record): 0 or a negative
// status.
int16_t LoadClipboardDib(ImageDescriptorRecord* image, HGLOBAL block);
// Whether a paste should first take the system clipboard's CF_DIB: one is
// offered and this program did not put it there.
bool ClipboardOffersForeignDib();

// Appends the command's category-9 item while the image's journal records;
// runs an item again (0 for other operations).
int16_t AppendClipboardRecord(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command);
int16_t ReplayClipboardRecord(ImageDescriptorRecord* image, uint16_t viewCode, uint16_t operation);

// Where Paste puts the plane: at its own place when that place shows in the
// first window showing the image (or there is none), else centred in the
// window's visible part. The rectangle in image pixels.
void ComputePastePosition(ShortRect* out, const ImageDescriptorRecord* image, const ImagePlaneDescriptor& plane);

// Copies the source rectangle of the source's planes (source mask) into the
// destination rectangle of the destination's (destination mask), the
// smaller width and height of the two, in bands of at most 8 rows. Both
// masks must name as many planes (else -7001). With `progress` the percent
// copied is shown and Cancel ends the copy (-12345). 0, or -7001 when a band
// cannot be read or written.
int16_t CopyPlaneRegion(ImagePlaneDescriptor* destination, uint8_t destinationMask, const ShortRect& destinationRect,
                        const ImagePlaneDescriptor* source, uint8_t sourceMask, const ShortRect& sourceRect,
                        uint8_t maskFill, int progress);
