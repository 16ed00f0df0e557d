// The selection state of an image: the outline block (the marching ants'
// cells), the outline's activation and the animation timer's users, the
// zoom the outline is built for, the display flags, the drag flag and the
// queries tools and operations ask about an image's selection and floating
// layer. The selection itself is the mask plane of the image's base plane;
// the outline is only its display.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;
struct ShortRect;

// ---- The outline block ---------------------------------------------------
//
// One moveable block per image, laid out byte by byte (little-endian):
//
//   0  rectangular   32-bit  the whole selection rectangle is selected
//   4  edgeSnapped   32-bit  a reduced view moved the right or bottom edge
//   8  built         32-bit  the cells are valid for the zoom they were built at
//  12  visible       32-bit  the outline may be drawn
//  16  buildFailed   32-bit  the last build ran out of cells
//  20  columns       16-bit  outline width in display columns
//  22  rows          16-bit  outline height in display rows
//  24  cellCapacity  16-bit  cells the rest of the block holds
//  26  cells         32-bit  byte offset of the cell array, behind rowHeads
//  30  cellsUsed     16-bit  cells in use; cell numbers start at 1
//  32  rowHeads      rows x 16-bit, the first cell of each row, 0 for none
//      cells         cellCapacity x 7 bytes
//
// An OutlineCell is packed in 7 bytes: edges (8-bit: 1 left, 2 right, 4 top,
// 8 bottom), start (16-bit, first display column of the run), end (16-bit,
// the column after it), next (16-bit, the next cell of the row, 0 at the
// end). The cells of a row are chained left to right.

constexpr uint32_t kOutlineHeaderBytes = 32;
constexpr uint32_t kOutlineCellBytes = 7;

constexpr uint8_t kOutlineEdgeLeft = 1;
constexpr uint8_t kOutlineEdgeRight = 2;
constexpr uint8_t kOutlineEdgeTop = 4;
constexpr uint8_t kOutlineEdgeBottom = 8;

struct OutlineCell {
    uint8_t edges = 0;
    uint16_t start = 0;
    uint16_t end = 0;
    uint16_t next = 0;
};

// The size of outline blocks for a working-memory limit in KB: 65536 up to
// 1024 KB, 131072 up to 2048 KB, 262144 above.
uint32_t SelectionOutlineBytesForLimit(uint32_t limitKB);
// The size every outline block has, fixed at the first allocation from the
// tiled memory's limit; 0 before any block was made.
uint32_t GetSelectionOutlineBytes();

// A view on a locked outline block; every field goes through its bytes.
class SelectionOutlineBlock {
public:
    SelectionOutlineBlock() = default;
    SelectionOutlineBlock(uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}

    bool Valid() const { return bytes_ != nullptr && size_ >= kOutlineHeaderBytes; }
    uint8_t* Bytes() const { return bytes_; }
    uint32_t Size() const { return size_; }

    int32_t Rectangular() const { return Read32(0); }
    int32_t EdgeSnapped() const { return Read32(4); }
    int32_t Built() const { return Read32(8); }
    int32_t Visible() const { return Read32(12); }
    int32_t BuildFailed() const { return Read32(16); }
    void SetRectangular(int32_t v) { Write32(0, v); }
    void SetEdgeSnapped(int32_t v) { Write32(4, v); }
    void SetBuilt(int32_t v) { Write32(8, v); }
    void SetVisible(int32_t v) { Write32(12, v); }
    void SetBuildFailed(int32_t v) { Write32(16, v); }

    uint16_t Columns() const { return Read16(20); }
    uint16_t Rows() const { return Read16(22); }
    uint16_t CellCapacity() const { return Read16(24); }
    uint32_t CellsOffset() const { return static_cast<uint32_t>(Read32(26)); }
    uint16_t CellsUsed() const { return Read16(30); }
    void SetCellCapacity(uint16_t v) { Write16(24, v); }
    void SetCellsUsed(uint16_t v) { Write16(30, v); }

    // Prepares the block for a build of `rows` rows of `columns` columns: no
    // cells used, every row head 0, the capacity what fits behind the row
    // heads (at most 65535). False, with nothing changed, when the row heads
    // alone do not fit.
    bool LayOut(uint16_t columns, uint16_t rows);
    // The first cell of a row; 0 for a row without edges or out of range.
    uint16_t RowHead(int row) const;
    // Cell `number` (1 .. cellsUsed); an empty cell out of range.
    OutlineCell Cell(uint16_t number) const;
    void SetCell(uint16_t number, const OutlineCell& cell);
    // Adds a run to the row's chain, kept in order of its start column: the
    // new cell's number, or 0 when the block is full or the row out of range
    // (the caller then marks the build failed).
    uint16_t AddCell(int row, uint8_t edges, uint16_t start, uint16_t end);

private:
    int32_t Read32(uint32_t at) const;
    void Write32(uint32_t at, int32_t v);
    uint16_t Read16(uint32_t at) const;
    void Write16(uint32_t at, uint16_t v);

    uint8_t* bytes_ = nullptr;
    uint32_t size_ = 0;
};

// Gives the image an outline block of the fixed size when it has none and
// answers its handle (the existing one when there is one). A new block is
// reset when the image's selection is active, else only made visible.
// Null when the image is null or the memory cannot be had.
HGLOBAL AllocateSelectionOutline(ImageDescriptorRecord* image);
// Frees the image's outline block, if any, and forgets it.
void FreeSelectionOutline(ImageDescriptorRecord* image);

// Locks the image's block, first unlocking the one locked before: only one
// block is locked at a time. An invalid view without a block.
SelectionOutlineBlock LockSelectionOutline(const ImageDescriptorRecord* image);
// Unlocks the block locked last, if any.
void UnlockSelectionOutline();

// After a writer of the mask: the current zoom is taken from the active
// image window (1/1 without one), the block is marked not rectangular, not
// built, not snapped, not failed and visible, and the outline activated, so
// that the next paint rebuilds it from the mask. Answers 1; without a block
// (or one that cannot be locked) nothing happens.
int ResetSelectionOutline(ImageDescriptorRecord* image);
// For a plain rectangle selection: built and rectangular, no cells, not
// snapped, and the outline activated. Answers 1.
int MarkSelectionRectangular(ImageDescriptorRecord* image);
// The rectangular word; 0 while the selection is not active or without a
// block.
int IsSelectionRectangular(const ImageDescriptorRecord* image);

// The outline becomes active and takes one timer user; deactivation
// releases one and makes it inactive.
void ActivateSelectionOutline(ImageDescriptorRecord* image);
ImageDescriptorRecord* DeactivateSelectionOutline(ImageDescriptorRecord* image);

// True when the image exists, its selection is active and it owns an outline
// block: the test of whether an image has a selection.
bool HasSelectionOutline(const ImageDescriptorRecord* image);
// True with the current plane's selection rectangle moved by the plane's
// position in the image when the image has an active outline; otherwise
// false and `bounds` untouched.
bool GetSelectionBounds(const ImageDescriptorRecord* image, ShortRect* bounds);
// The base plane's selection rectangle when the image has an active
// selection that is not lifted into a floating layer: 1; else 0 and the
// rectangle untouched.
int GetBaseSelectionRect(const ImageDescriptorRecord* image, ShortRect* rect);

// 1 when the image's selection is active and its pixels are still in the
// image (not lifted into a floating plane).
int HasUnliftedSelection(const ImageDescriptorRecord* image);
// The floating layer is current and was lifted out of the image itself.
int IsLiftedFloatImage(const ImageDescriptorRecord* image);
// The floating layer is current and was pasted (by 5059 or otherwise).
int IsPastedFloatImage(const ImageDescriptorRecord* image);

// The built word of the image's outline block; 0 without a block.
int IsSelectionOutlineBuilt(const ImageDescriptorRecord* image);
// Sets whether the outline may be drawn and answers the value before; 0
// without a block. Callers hide it around repaints that must not show it.
int ShowSelectionOutline(ImageDescriptorRecord* image, int visible);
// Repaints the image under the window's outline with the ants hidden.
void EraseSelectionOutline(ImageWindowRecord* window);

// Draws the window's selection outline one animation step further (through
// the display calls the outline drawing installs).
void DrawSelectionOutline(ImageWindowRecord* window);
// After a zoom change of the active window: when it shows this image and
// the image has an active outline that is not rectangular, an outline built
// for another denominator is reset, except that an outline of 1/1 only takes
// the window's zoom when that zoom is not 1:1.
void SyncSelectionOutlineZoom(ImageDescriptorRecord* image);

// The zoom the outline will be built for (taken at the last reset or
// build) and the zoom it was last built for; equal parts read 1/1.
void GetSelectionOutlineZoom(int16_t* numerator, int16_t* denominator);
void GetSelectionBuildZoom(int16_t* numerator, int16_t* denominator);
void SetSelectionBuildZoom(int16_t numerator, int16_t denominator);

// The display flags (bit 0 mask overlay, bit 1 ants) read from the
// preferences into a cached copy, which is answered; and the copy.
uint16_t CacheSelectionDisplayFlags();
uint16_t GetCachedSelectionDisplayFlags();

// Whether a floating layer or the selection is being dragged now; while it
// is, the ants and the layer's display compositing stop.
int IsFloatDragActive();
void SetFloatDragActive(int active);

// The outline animation's timer (769 on the engine's owner window, every
// 250 ms) serves every user at once: it starts when the count goes up from
// 0 and is killed when the count comes down to 0. Each activation, reset
// or rectangular marking takes a user, each deactivation releases one, and
// a redraw releases one before it draws and takes it back afterwards.
void StartMarchingAntsTimer();
void StopMarchingAntsTimer();
int32_t GetMarchingAntsUsers();
// Back to no users, without touching the timer (a new engine start, or a
// test).
void ResetMarchingAntsUsers();
