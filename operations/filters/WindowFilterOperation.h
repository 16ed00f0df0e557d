// Filters that replace every pixel by a statistic of a small window around
// it (at most 49 samples). The rectangle is walked row by row; a buffer of
// window rows slides down the picture and each pixel's window is copied out
// compactly and handed to ApplyToTile. Windows never reach past the
// rectangle: its edge rows and columns repeat instead. For an even height
// the window holds one row more below the pixel than above it, for an even
// width one column more to the left.
//
//   ModeFilter oilPaint;
//   int16_t window[2] = {3, 3};   // width, height
//   oilPaint.SetParameters(window);
//   oilPaint.RunOnPlane(&image->planes[0], nullptr);
#pragma once

#include <cstdint>
#include <memory>

#include "operations/ImageOperation.h"

constexpr int kMaximumWindowSamples = 49;

// Three byte components (red, green, blue where it holds a colour).
struct ColorTriple {
    ColorTriple() = default;
    ColorTriple(uint8_t a, uint8_t b, uint8_t c) : first(a), second(b), third(c) {}
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t third = 0;
};

class WindowFilterOperation : public ImageOperation {
public:
    // Sliding windows (execute mode 3).
    WindowFilterOperation();
    ~WindowFilterOperation() override;

    // windowWidth and windowHeight = the block's first and second 16-bit
    // values; no dialog at the next run. Null asks for the dialog.
    void SetParameters(const void* block) override;
    // The placeholder box "Grid Dialog Goes Here"; 1.
    int16_t OptionsDialog() override;
    // 1 before anything is opened for a window with a side below 1 or more
    // than 49 samples; the window rows, a spare row and the pixel's window
    // (with one retry one channel at a time when memory is short; 1 when
    // it still fails); then the root's preparation with buffers for one
    // row.
    int16_t Prepare() override;
    void Finish() override;
    // ProcessWindows once, or once per channel for colour images processed
    // one channel at a time. A cancel becomes -12345 (rows written stay).
    int16_t ExecuteMode3() override;
    // Every row: 0, 2 when cancelled, or the first failure.
    virtual int16_t ProcessWindows();

    int16_t rowWidth = 0;
    int16_t windowHeight = 0;
    int16_t windowWidth = 0;
    uint8_t* windowRows = nullptr; // windowHeight lines of rowBytes
    uint8_t* spareRow = nullptr;
    uint8_t* window = nullptr;     // bytesPerPixel x 49: sample (j, k), channel c at (j x windowWidth + k) x bytesPerPixel + c
    int32_t rowBytes = 0;          // 32 bits: a wide row of colour pixels passes 32767 bytes
    int16_t bytesPerPixel = 1;

private:
    // Reads row y of the work rectangle's source into `line`.
    int16_t ReadSourceRow(int y, uint8_t* line);
    bool AllocateBuffers();
    void FreeBuffers();

    std::unique_ptr<uint8_t[]> windowRowsMemory_;
    std::unique_ptr<uint8_t[]> spareRowMemory_;
    std::unique_ptr<uint8_t[]> windowMemory_;
};

// Each channel of a pixel becomes the most frequent value of its window,
// the lowest such value on ties: the oil-paint effect.
class ModeFilter : public WindowFilterOperation {
public:
    ModeFilter();
    // Also indexed images: the result is always an index of the window.
    bool IsApplicable(ImageViewCore* view) override;
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;

private:
    uint8_t counts_[256] = {}; // all 0 between pixels
};
