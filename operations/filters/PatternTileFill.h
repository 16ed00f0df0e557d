// The pattern tile: one small image that fills and paint operations repeat
// across an image. Exactly one tile is current at a time. The user picks it
// from an image file (command 33124, ChoosePatternTileCommand) or the
// editing tools make it from an image (SetCurrentPatternFromImage).
//
// A tile is copied into its target in blocks of at most 96 x 96 pixels,
// converted to the target's pixel type on the way; no more than one block
// is ever held in memory, whatever the tile's size. A tile that fits in one
// block is read once per call and written at every position.
//
//   PatternTileImage* tile = CurrentPatternTileImage();
//   ShortRect area(50, 50, 150, 150);
//   if (tile != nullptr)
//       tile->FillRect(image, &area, 0);   // the grid lines up with (0, 0)
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/convert/PixelTypes.h"
#include "imaging/raster/PatternTile.h"
#include "services/DynString.h"
#include "services/Geometry.h"

class TmmTypedImage;
class ColorTripleArray;
struct ImageDescriptorRecord;

// Largest side of a block.
constexpr int kPatternBlockSide = 96;
// Progress text of fills and stamps.
constexpr unsigned kPatternProgressText = 5310;
// "This file cannot be read as a picture." (shared with the contact sheets)
constexpr unsigned kPatternUnreadableString = 10002;
// The folder of the tile pictures that come with the program.
constexpr const char* kPatternTileFolderName = "tiles/";

class PatternTileImage : public PatternTile {
public:
    PatternTileImage();
    ~PatternTileImage() override;
    PatternTileImage(const PatternTileImage&) = delete;
    PatternTileImage& operator=(const PatternTileImage&) = delete;

    // Reads the image file into the tile: 1, or 0 when the file is no
    // readable image or cannot be read (said in a message box unless the
    // reader has said it already).
    int LoadFromFile(const char* path);
    // Takes over an image record that owns its pixels as the tile.
    void AdoptTileImage(ImageDescriptorRecord* image);

    // Repeats the tile over the rectangle of the target image. Unless
    // `keepOrigin` is set the rectangle's top-left corner first moves down
    // to the tile grid of the image's origin (the rectangle is updated), so
    // separate fills line up; pixels outside the rectangle given never
    // change. 1, or 0 for a bilevel target, no tile, or a failed read or
    // write (the part filled stays).
    int FillRect(ImageDescriptorRecord* target, ShortRect* rect, int keepOrigin) override;
    // The same for a shape being drawn or a region being filled (colour,
    // four-channel, grey, and indexed images whose target knows their
    // palette): flags 0
    // lines the tile up with the image origin.
    int FillRect(ShapeTarget& image, const ShortRect& rect, int flags) override;
    // Draws the whole tile with its top-left corner at every `step`-th point
    // of the line from start to end, clipped to the target. The result of
    // the last stamp (0 for a bilevel target or no tile). A step below 1 is
    // taken as 1.
    int StampAlongLine(ImageDescriptorRecord* target, ShortPoint start, ShortPoint end, int16_t step) override;
    // One stamp: the whole tile with its top-left corner on the point.
    int StampAt(ImageDescriptorRecord* target, ShortPoint point);

    bool IsLoaded() const { return loaded != 0; }
    const ImageDescriptorRecord* TileImage() const { return tileImage; }
    int16_t TileWidth() const;
    int16_t TileHeight() const;

    // What the last call copied: the tile rectangles of the blocks read,
    // in order, and the most bytes a block buffer had. For checks of the
    // block walk.
    struct BlockTrace {
        int reads = 0;
        ShortRect lastRead;
        int32_t largestBuffer = 0;
        std::function<void(const ShortRect& tileRect)> onRead;
    };
    BlockTrace& Trace() { return trace; }

private:
    // Writes one block (its rectangle in the target) clipped to `clip`.
    using BlockWriter = std::function<int(const ShortRect& dest, const ShortRect& clip)>;

    // Sets the accessors up for the target's pixel type on first use in a
    // call and reads the tile rectangle into the block buffer.
    int ReadTileBlock(const ShortRect& tileRect);
    int WriteBlockClipped(const ShortRect& dest, const ShortRect& clip);
    int WriteBlockToShape(ShapeTarget& image, const ShortRect& dest, const ShortRect& clip);
    // The progress of one fill: tiles or blocks written of all it counts,
    // and the percentage last shown, which is shown again only when it
    // changes (a tiny tile over a large picture is millions of positions).
    struct FillProgress {
        int64_t done = 0;
        int64_t steps = 0;
        int16_t shown = -1;
        void Step();
    };
    // The tile at one position: cached whole, or block by block.
    int WriteTileAt(int16_t x, int16_t y, const ShortRect& clip, int16_t imageWidth, int16_t imageHeight,
                    const BlockWriter& write, FillProgress* progress);
    int Fill(ShortRect* rect, int keepOrigin, int16_t imageWidth, int16_t imageHeight, const BlockWriter& write);
    bool BeginCall(PixelType kind, ColorTripleArray* palette, uint32_t channelFlags,
                   const ImageDescriptorRecord* target);
    // The call's layout from the target: false for a target the tile cannot
    // be written to, or no tile.
    bool BeginCallFor(const ImageDescriptorRecord* target);
    int StampTile(const ImageDescriptorRecord* target, ShortPoint point);
    void EndCall();

    ImageDescriptorRecord* tileImage = nullptr;
    int32_t loaded = 0;
    int32_t cached = 0;
    TmmTypedImage* tileReader = nullptr;
    TmmTypedImage* targetWriter = nullptr;
    uint8_t* blockBuffer = nullptr;
    int32_t bufferSize = 0;
    int32_t rowBytes = 0;
    // The pixel layout of the call, for the lazy set-up.
    PixelType callKind = 0;
    ColorTripleArray* callPalette = nullptr;
    uint32_t callFlags = 0;
    const ImageDescriptorRecord* callTarget = nullptr;
    int pixelBytes = 1;
    BlockTrace trace;
};

// What a failed read of a tile file says: string 10002 in a message box,
// unless the status is -12345 (the reader has said it already).
void ReportPatternLoadFailure(int16_t status);

// The current tile, null when none was chosen. GetCurrentPatternTile
// (PatternTile.h) answers the same object once InstallPatternTiles ran.
PatternTileImage* CurrentPatternTileImage();
// Makes the operations' tile the one the shape fills and tools ask for.
void InstallPatternTiles();
// Replaces the current tile by a private copy of the image (a floating
// selection merged in). 1, or 0 with no tile left when the copy fails; a
// null image changes nothing and answers 0.
int SetCurrentPatternFromImage(const ImageDescriptorRecord* image);
// Command 33124: the Open dialog in the folder of the last tile file (the
// program's tiles folder at first), then the chosen file becomes the tile.
// Cancel keeps the current tile; a file that fails to load leaves none.
void ChoosePatternTileCommand();
// Deletes the current tile (at exit, and in tests).
void DeleteCurrentPatternTile();

// The folder of the last tile file chosen, empty at start.
extern DynString PatternTileFolder;
