// Moire removal: smooths the fine interference patterns of scanned halftone
// prints while keeping edges. A pixel takes a local average only where its
// neighbourhood is already nearly flat; later passes repeat with stricter
// limits where the pass before smoothed a pixel together with all four of
// its neighbours. The image is walked in tiles through one region buffer, so
// memory stays the same whatever the image size.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;
struct ShortRect;

constexpr int kMoireMaxPasses = 5;   // passes the commands ask for at most
constexpr int kMoireTileSide = 96;   // tile, before its margins
// A tile is read with a margin of three pixels more than the passes: the
// two averaging cycles of the first pass reach three pixels in from the
// margin's edge and each later pass one more, so with this margin every
// pixel of the tile comes out as on the whole image and no seams show.
constexpr int kMoireMarginBeyondPasses = 3;
// A padded tile of one channel at five passes: 112 x 112.
constexpr int kMoireWorkBytes = (kMoireTileSide + 2 * (kMoireMaxPasses + kMoireMarginBeyondPasses)) *
                                (kMoireTileSide + 2 * (kMoireMaxPasses + kMoireMarginBeyondPasses));
constexpr int16_t kMoireCommand = 32835;

// Flag bits of a pixel: changed by some pass, changed by pass 1; pass k has
// 0x80 >> k.
constexpr uint8_t kMoireChanged = 0x80;

// Fills n tables of 256 entries: table k (from 1) answers 1 for a signed
// byte difference d (entry d & 0xFF) when |d| <= amount - k + 1.
void BuildMoireTables(int amount, int passes, uint8_t* tables);

// The passes on one padded tile of one channel (w x h bytes each): D the
// pixels (overwritten), O the result, F the flags (cleared by the caller).
void MoireSmoothPasses(uint8_t* d, uint8_t* o, uint8_t* f, int w, int h, int passes, const uint8_t* tables);

// Smooths the rectangle (right and bottom exclusive; null: the whole image)
// reading every channel of the source image and writing the destination's.
// 0, the progress window's cancel status, -15 without memory for the
// tables, -20 without work memory, -11 when the region buffer cannot be
// opened, or the tiled memory's status of a failed write.
int16_t RunMoireSmoothing(int16_t source, int16_t destination, int channels, const ShortRect* rect, int passLimit,
                          int amount);

// 0 or -1. The channel count comes from the destination plane's image.
int16_t SmoothMoireArea(const ImagePlaneDescriptor& source, const ImagePlaneDescriptor& destination, int amount,
                        const ShortRect* rect);

// Appends the record of a removal (amount, rectangle) to the image's
// journal while it records.
int16_t JournalMoireRemoval(ImageDescriptorRecord* image, int amount, const ShortRect& rect);

// The command: saves an undo version, smooths the rectangle (null: the
// base plane's selection rectangle) with the saved version as the source,
// and journals it. 0, or -1 with the saved version restored and nothing
// journaled.
int16_t RemoveMoire(ImageDescriptorRecord* image, int amount, const ShortRect* rect);

// Called with each tile (before its margins) as it is done; a test's.
using MoireTileObserver = void (*)(const ShortRect& tile);
void SetMoireTileObserver(MoireTileObserver observer);

// Region operations of the journal: type 17 (a value and a rectangle), 18
// (two values and a rectangle) and 21 (moire removal: the amount and the
// rectangle) become cleanup items 1, 2 and 3 with the rectangle in journal
// units; other types are not recorded. 0, or -1 when memory runs out.
constexpr int16_t kRegionOperationMoire = 21;
int16_t RecordRegionOperation(ImageDescriptorRecord* image, uint16_t channelCode, int16_t regionType,
                              const int16_t* values, const ShortRect& rect);
