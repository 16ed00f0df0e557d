// The tiled image memory: one process-wide manager, used from the user-
// interface thread only. Images are named by handles (image slot, a multiple
// of 8 from 8 to 2048, plus a plane index 0 .. 7); every rectangle, tile and
// attached-data call works on the current handle. Calls answer a status of
// TmmTypes.h (0 success, negative failure) or a handle or count.
#pragma once

#include <cstdint>

#include "imaging/tmm/TmmSpillFiles.h"
#include "imaging/tmm/TmmTypes.h"

// ---- Start and stop ----------------------------------------------------

// The memory settings handed over by start-up. All sizes are 32-bit KB so
// that machines with gigabytes of memory do not wrap.
struct TiledMemorySettings {
    uint32_t minMemoryKB = 1024;                  // the MinSysMemory setting
    uint32_t maxMemoryKB = 128 * kTmmPageKB;      // the MaxSysMemory setting
    uint32_t spillFileKB[4] = {0, 0, 0, 0};       // usable size of each spill file from the start
    TmmSpillFiles* spillFiles = nullptr;          // the spill folders' files; null: no spilling
};

// Engine start: sizes the resident-page limit and the spill capacities from
// the settings, then starts the manager. -7001 when the reservation table
// cannot be had, else the status of TmmInit. The region buffers above the
// manager are not its to start: the engine start prepares their work area
// after this and releases it before StopTiledMemory.
int16_t StartTiledMemory(const TiledMemorySettings& settings);
void StopTiledMemory();

// Starts the manager with the current status block (restarting it when it
// runs); the spill files come from the layer given by TmmSetSpillFiles.
int16_t TmmInit();
int16_t TmmClose();
void TmmSetSpillFiles(TmmSpillFiles* files);
bool TmmIsRunning();

// KB values derived from the settings at the last StartTiledMemory.
uint32_t TmmGetMinimumMemoryKB();
uint32_t TmmGetMaximumMemoryKB();
uint32_t TmmGetSpillTotalKB();
void TmmSetSpillTotalKB(uint32_t kb);
// The reservation table made at engine start (10000 bytes, zeroed), null
// while the engine is stopped.
uint8_t* TmmGetImageHandleTable();

// ---- Images --------------------------------------------------------------

// rows and columns are 16-bit (columns = bytes per row for 1-bit images);
// extraBytes becomes ceil(extraBytes / 49152) attached pages; depth 8 or 1.
// Answers the new image's slot (it becomes current) or a negative status.
int16_t TmmCreateImage(int16_t rows, int16_t columns, uint8_t fillByte, uint32_t extraBytes, int depth,
                       uint8_t planeMask);
int16_t TmmSelectImage(int16_t handle);
int16_t TmmGetCurrentImage();
TmmImageRecord* TmmGetImageRecord(int16_t handle);
// Deletes the whole image of the handle; answers its clone source's slot
// (now current, 0 when none) or -6 / -3.
int16_t TmmDeleteImage(int16_t handle);

// Tile height and width of an interleaved record of 1 .. 4 channels.
void TmmTileGeometryFor(int channels, int16_t* height, int16_t* width);

TmmStatusBlock* TmmGetStatusBlock();
void TmmApplyMemoryLimit();
// Resident KB, the second (always 0) count in KB, and the spill capacity of
// the configured spill folders in KB.
void GetTiledMemoryUsage(uint32_t* residentKB, uint32_t* secondKB, uint32_t* spillKB);
void TmmGetBlockPointers(uint8_t** block, uint32_t** offsetTable);

// Called with the slot of an image whose pages are released while it still
// owns attached data (the undo layer keeps its own data there).
using TmmReleaseHook = void (*)(int16_t slot);
void TmmSetReleaseHook(TmmReleaseHook hook);
// Shows the text of a failed internal check while the status block's
// internal-error switch is on.
using TmmInternalErrorReporter = void (*)(const char* text);
void TmmSetInternalErrorReporter(TmmInternalErrorReporter reporter);
// Failed internal checks since TmmInit (counted whatever the switch says).
uint32_t TmmInternalErrorCount();

// ---- Versions and groups -------------------------------------------------
// Handles name images by slot; their plane bits are ignored. Invalid or
// purged handles answer -6, broken version links or rings -3.

// A copy-on-write clone of the image (newer versions of it are deleted
// first): answers the clone's slot, which becomes current, or a status.
int16_t TmmCloneImage(int16_t handle);
int16_t TmmGetCloneSource(int16_t handle);
int16_t TmmSetCloneSource(int16_t handle, int16_t slot); // stores without touching the other side
int16_t TmmGetClone(int16_t handle);
int16_t TmmSetClone(int16_t handle, int16_t slot);
int16_t TmmMarkPurgeable(int16_t handle);
int16_t TmmUnmarkPurgeable(int16_t handle);
int16_t TmmJoinGroup(int16_t groupImage, int16_t loneImage);
int16_t TmmLeaveGroup(int16_t handle);
int16_t TmmGetGroupNext(int16_t handle);
// Releases the oldest purgeable group that is free to go: 1 when one was
// purged, else 0. The group of the current image, of the locked tile's
// image and of every held image stays, so an image is never released while
// it is being written or read.
int PurgeOldestGroup();
// An open access to an image (a region buffer bound to it) holds it: its
// group is not purged, nor deleted to make room, until the hold is dropped.
// Holds nest; the handle's plane bits are ignored.
void TmmHoldImage(int16_t handle);
void TmmDropImageHold(int16_t handle);
// 0 when the handle's image and the current image share every tile; -1 with
// the bounding rectangle of the tiles that differ otherwise.
int16_t TmmFindChangedArea(int16_t handle, int16_t* row, int16_t* column, int16_t* rows, int16_t* columns);
// The differing pieces one by one, narrowed to the rows that really differ:
// -1 with the next piece, 0 when none is left, or a page status.
void ResetTileDifferences();
int16_t NextTileDifference(int16_t handle, int16_t* row, int16_t* column, int16_t* rows, int16_t* columns);

// ---- Memory budget -------------------------------------------------------

// Lowering and raising by the same byte count are exact inverses. The limit
// in force is never below 0 nor above the configured maximum. Lowering frees
// page memory until the resident pages fit; a page that cannot be written out
// stops it and its status is answered.
int16_t LowerMemoryBudget(uint32_t bytes);
void RaiseMemoryBudget(uint32_t bytes);
int16_t SetMemoryBudget(uint32_t bytes);
void RestoreMemoryBudget();
// The limit that page allocation obeys now.
uint16_t TmmGetWorkingLimit();
// The image is about to be written whole (a picture being read): the
// memory for as many of its pages as the budget lets stay resident is made
// ready in the background.
void TmmExpectWholeImageWrite(int16_t handle);
int16_t TmmFreeOneMemoryPage();
int16_t GrowSpillFiles(uint32_t totalPages);
int16_t FlushAllPages();
int SpillPageByMemoryBlock(void* block);

// Direct access to the 49152-byte tile that holds sample (row, column) of the
// current plane (column in bytes for 1-bit images). One tile at a time.
uint8_t* TmmLockTile(int row, int column, bool forWriting);
void TmmUnlockTile();

int16_t SetRectPagesDerived(int row, int column, int rows, int columns, bool derived);
int16_t FindTileToRebuild(int16_t* row, int16_t* column, int16_t* rows, int16_t* columns, uint8_t fillByte);

// ---- Rectangles ----------------------------------------------------------
// Rectangles are (row, column, rows, columns) inside the image; buffers hold
// them row after row without padding. `step` is the distance in bytes between
// consecutive samples in the caller's buffer.

int16_t TmmGetPlaneRect8(uint8_t* buffer, int row, int column, int rows, int columns, int step);
int16_t TmmPutPlaneRect8(const uint8_t* buffer, int row, int column, int rows, int columns, int step);
int16_t TmmFillPlaneRect(uint8_t value, int row, int column, int rows, int columns);
int16_t TmmGetPixelRect8(uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask);
int16_t TmmPutPixelRect8(const uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask);
int16_t TmmFillPixelRect(uint32_t packedValue, int row, int column, int rows, int columns, uint8_t planeMask);
// Merges into the stored pixels of a rectangle of the current 8-bit image in
// place: each tile's row piece, made writable as a write makes it (a shared
// page is copied first, so older versions keep theirs), goes to `merge`
// with its first pixel, its place in the rectangle and its pixel count.
using TmmRowMerge = void (*)(uint8_t* pixels, int rectRow, int rectColumn, int count, void* user);
int16_t TmmMergePixelRect(int row, int column, int rows, int columns, TmmRowMerge merge, void* user);
// A band of a rectangle painted in place: rows of the rectangle from
// `rectRow` that lie in one row of tiles, as `count` pieces left to right,
// each with its first pixel in its tile and its width in pixels; a tile's
// rows are `rowBytes` apart.
struct TmmBandPieces {
    int rectRow;
    int rows;
    int count;
    uint8_t* const* pixels;
    const int* columns;
    size_t rowBytes;
};
using TmmBandPaint = void (*)(const TmmBandPieces& band, void* user);
// Paints the stored pixels of a rectangle of the current 8-bit image in
// place: every tile the rectangle touches is first made writable as a write
// makes it (a shared page copied, so older versions keep theirs), then its
// bands go to `paint` top to bottom. Nothing is painted when a status is
// answered.
int16_t TmmPaintPixelRectInPlace(int row, int column, int rows, int columns, TmmBandPaint paint, void* user);
// Asks the processor ahead for the lines of a rectangle of 8-bit image
// `image` (cut to the image) in its pages that are in memory: a hint only,
// which brings in, changes and selects nothing.
void TmmPrefetchPixelRect(int16_t image, int row, int column, int rows, int columns);

// Writes into a rectangle of the current 8-bit image in place, from the
// same rectangle of images `a` and `b` (of the same size and channels): each
// tile's row piece, made writable as a write makes it, goes to `combine`
// with the row pieces of `a` and `b` there and its byte count. Pieces done
// before a failing one stay written.
using TmmRowCombine = void (*)(uint8_t* pixels, const uint8_t* a, const uint8_t* b, size_t bytes, void* user);
int16_t TmmCombinePixelRectInPlace(int16_t a, int16_t b, int row, int column, int rows, int columns,
                                   TmmRowCombine combine, void* user);

int16_t TmmReadAttachedData(void* destination, uint32_t offset, uint32_t length);
int16_t TmmWriteAttachedData(const void* source, uint32_t offset, uint32_t length);
int16_t TmmFillAttachedData(uint8_t value, uint32_t offset, uint32_t length);
int16_t GetAttachedPageShareCount();

// The fill byte of a rectangle of the current plane whose tiles are all
// unwritten with that one byte (as TmmLastUniformFillByte after a read of
// it, which it also sets), with no byte read or filled; -1 otherwise.
int TmmPlaneRectFillByte(int row, int column, int rows, int columns);
// Whether the last TmmGetPlaneRect8 touched only unwritten tiles of one fill
// byte, and that byte.
bool TmmLastReadWasUniform();
uint8_t TmmLastUniformFillByte();

// Depth dispatchers: 8-bit images go to the calls above, 1-bit images to the
// bilevel calls.
int16_t TmmGetPlaneRect(uint8_t* buffer, int row, int column, int rows, int columns);
int16_t TmmPutPlaneRect(const uint8_t* buffer, int row, int column, int rows, int columns);
int16_t TmmFillPlaneRectForDepth(uint8_t value, int row, int column, int rows, int columns);
int16_t TmmGetPixelRect(uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask);
int16_t TmmPutPixelRect(const uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask);
int16_t TmmFillPixelRectForDepth(uint32_t packedValue, int row, int column, int rows, int columns,
                                 uint8_t planeMask);

// ---- 1-bit images: one byte per pixel outside (0 or 255), bits inside -----
// Columns count pixels here.

int16_t BilevelGetRect(uint8_t* buffer, int row, int column, int rows, int columns, int step);
int16_t BilevelPutRect(const uint8_t* buffer, int row, int column, int rows, int columns, int step);
int16_t BilevelFillRect(uint8_t value, int row, int column, int rows, int columns);
int16_t BilevelGetPixelRect(uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask);
int16_t BilevelPutPixelRect(const uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask);
int16_t BilevelFillPixelRect(uint8_t value, int row, int column, int rows, int columns, uint8_t planeMask);

// ---- Byte and bit routines -----------------------------------------------

// `count` bytes between a tile row and a buffer that do not overlap, as
// memcpy does (short rows copied inline).
void CopyTileRowBytes(uint8_t* destination, const uint8_t* source, size_t count);
void StridedCopy(uint8_t* destination, const uint8_t* source, size_t count, size_t destinationStep,
                 size_t sourceStep);
void StridedFill(uint8_t* destination, uint8_t value, size_t count, size_t step);
// Bit 0 of a position is the most significant bit of a byte (the leftmost pixel).
void ExpandBits(uint8_t* destination, const uint8_t* source, int firstBit, int count, int rows,
                size_t destinationPitch, size_t sourcePitch);
void ExpandFillBits(uint8_t* destination, uint8_t fillByte, int firstBit, int count, int rows,
                    size_t destinationPitch);
void PackBits(uint8_t* destination, const uint8_t* source, int firstBit, int count);
void SetBits(uint8_t* destination, uint8_t value, int firstBit, int count);
