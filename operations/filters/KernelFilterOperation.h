// Filters over a square window of samples: convolution kernels of side 3 or
// 5, and the classes that walk the image the same way with a body of their
// own (emboss, Sobel edges, sharpen and soften, blur).
//
// The destination is cut into three horizontal bands (the first side / 2
// rows, the middle, the last side / 2 rows), each band into tiles of at most
// 32 rows by 64 columns. Each tile's source is read with a margin of side / 2
// samples on every side, beyond the plane the edge samples repeated, and the
// body computes the tile from it. Colour images are filtered one channel at
// a time, in strips of 16 rows.
//
//   KernelFilterOperation sharpen;
//   ConvolutionKernelRecord kernel{3, 0, 8, {-1, -1, -1, -1, 16, -1, -1, -1, -1}};
//   sharpen.SetParameters(&kernel);
//   sharpen.RunOnPlane(&image->planes[0], nullptr);
#pragma once

#include <cstdint>
#include <vector>

#include "operations/ImageOperation.h"
#include "operations/filters/ConvolutionKernelRecord.h"

// tableFlags: the product tables are built.
constexpr uint16_t kKernelTablesBuilt = 0x0001;

class KernelFilterOperation : public ImageOperation {
public:
    // Progress text 5221, kernel tiles (execute mode 2); the source is read
    // apart from the destination, which is written without being read.
    // No kernel: every weight 0, side 0 (a run is refused until one is set).
    KernelFilterOperation();
    ~KernelFilterOperation() override;

    // A ConvolutionKernelRecord: see SetKernel. The record's side decides
    // how many values are read (12 for side 3, 28 for side 5), so the short
    // record a journal keeps for a 3 x 3 kernel is never read beyond its
    // end. Null asks for the options dialog at the next run.
    void SetParameters(const void* block) override;
    // The placeholder box "MTF Dialog Goes Here"; 1.
    int16_t OptionsDialog() override;
    // Apply5x5 for side 5, else Apply3x3.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;
    // 1 (nothing done, no undo taken) for a side below 3, an indexed image,
    // a plane that is not 8, 24 or 32 bits (or a source of another depth),
    // or a rectangle narrower or lower than the side; otherwise the root's
    // preparation with buffers for one tile. A kernel set through SetKernel
    // whose 5 x 5 border is all 0 becomes its inner 3 x 3 kernel, and the
    // product tables are built (the run goes on without them when memory is
    // short).
    int16_t Prepare() override;
    // Frees the product tables, then the root's ending.
    void Finish() override;
    // The bands and tiles, one channel at a time for colour images. 0;
    // -12345 when the user cancelled (the tiles done stay written and
    // nothing is reported); another failure is kept in lastStatus.
    int16_t ExecuteMode2() override;

    // The convolution on one tile: `source` holds the tile with side / 2
    // samples around it (rows of tile width + side - 1 bytes), `destination`
    // receives tile width x height bytes. 0.
    virtual int16_t Apply5x5(uint8_t* destination, const ShortRect& tile, const uint8_t* source);
    virtual int16_t Apply3x3(uint8_t* destination, const ShortRect& tile, const uint8_t* source);

    // Takes the kernel: 0; 1 with the kernel as it was for a side other
    // than 3 or 5 or a divisor of 0. Clears ShowDialogNow when taken.
    int16_t SetKernel(const ConvolutionKernelRecord& record);
    // The product table of weight k (entry v = v x weight), null unless
    // built.
    const int32_t* ProductTable(int k) const;

    int16_t kernelSize = 0;  // the side, 3 or 5 for kernels; the window side of the other bodies
    int16_t divisor = 1;
    int16_t offset = 0;
    int16_t weights[kMaxKernelWeights] = {}; // row by row; a 3 x 3 kernel uses the first 9
    uint16_t tableFlags = 0;

protected:
    // Set by SetKernel: the weights are a kernel of their own, which
    // Prepare may reduce and build tables for. The bodies that only use
    // the walk (emboss, Sobel, sharpen) leave it clear, so their side stays
    // as they set it.
    bool kernelGiven_ = false;
    // Set by the bodies that filter a rectangle of any size (Sobel): the
    // walk reads the samples around it, so a strip narrower or lower than
    // the kernel is filtered rather than refused.
    bool anyRectangleSize_ = false;

private:
    struct PendingTile;
    int16_t WalkBands();
    int16_t WalkTiles(int top, int bottom);
    // Writes the held tiles of the channel that no later read needs: those
    // ending at or above `readTop`, the first source row still to be read.
    int16_t FlushPending(uint8_t channelMask, int readTop);
    // Writes every held tile.
    int16_t FlushAll();
    void BuildProductTables();

    std::vector<int32_t> productTables_; // side x side tables of 256 entries; empty when none
    int16_t sourceDx_ = 0, sourceDy_ = 0; // where the source rectangle lies against the destination
    bool inPlace_ = false;                // the source is the destination's own image
    std::vector<PendingTile>* pending_ = nullptr;
};
