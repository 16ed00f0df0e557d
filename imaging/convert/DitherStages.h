// Dithering stages: rows of grey bytes become rows of black (0) and white
// (255) bytes, rows of RGB triples become rows of palette indices. A stage is
// restarted (End, Begin) by its user and then fed rows; the per-row kernels
// below keep their parameters in one program-wide record, g_ditherState, so
// the colour reduction of the image operations drives the very same kernels.
// One thread, one dithering at a time.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// The program-wide parameters of the row kernels.
struct DitherState {
    int16_t width = 0;           // pixels of the row being processed
    uint16_t* currentWords = nullptr; // 1-bit diffusion: the row being quantised (index -1 .. width valid)
    uint16_t* nextWords = nullptr;    // 1-bit diffusion: carried errors for the row below
    BYTE* currentBytes = nullptr;     // palette diffusion: RGB values of the row (cells -1 .. width valid)
    BYTE* nextBytes = nullptr;        // palette diffusion: errors for the row below, biased by 128
    int16_t noiseAmount = 0;     // scales the noise shift of the 1-bit weights; 0 switches it off
    int16_t thresholdPercent = 50; // 1-bit diffusion threshold in percent of white
    int16_t serpentine = 0;      // 1 while the 1-bit diffusion runs
    uint16_t directionFlag = 0;  // 0 or 65535; inverted after every diffused row, never reset
    int32_t rowCounter = 0;      // image row of the row being processed (ordered kernels)
    int32_t columnPhase = 0;     // starting column of the cube matrix
};

extern DitherState g_ditherState;

// Threshold matrices of the five 1-bit screen modes: 0 two clustered dots
// (6 x 6), 1 horizontal lines (8 x 8), 2 vertical lines (8 x 8), 3 dispersed
// (4 x 4), 4 a fixed threshold of 128 (4 x 4). A pixel at or above its
// threshold is white.
struct BilevelScreen {
    int size;
    const BYTE* thresholds; // size x size, row by row
};
constexpr int kBilevelScreenModes = 5;
const BilevelScreen& BilevelScreenTable(int mode);

// The cube dither's 4 x 4 thresholds in sixteenths (1 .. 16), row by row.
extern const BYTE kCubeDitherMatrix[16];

// Cube flags: bit 0 dithers between levels, bit 12 addresses a 6 x 6 x 6
// cube (36 r + 6 g + b), else a 5 x 5 x 5 cube (25 r + 5 g + b).
constexpr uint32_t kCubeDither = 0x0001;
constexpr uint32_t kCubeSixLevels = 0x1000;
constexpr uint32_t kSixLevelCubeFlags = 4097;
constexpr uint32_t kFiveLevelCubeFlags = 8193;

// ---- Row kernels (parameters from g_ditherState) -------------------------
// Steps are byte distances between consecutive pixels. With `maskBytes` each
// pixel on both sides is preceded by a mask byte, which is copied across;
// rows may be reduced in place at the front of their own input.

// Each pixel becomes 255 when at least the screen threshold, else 0; matrix
// row = row counter mod size, matrix column from 0 at the row's first pixel.
void OrderedRowBilevel(BYTE* row, int screenMode, int step = 1);
// Quantises the current word row (serpentine when the state says so), writes
// 0 or 255 per pixel to `out` and diffuses the errors with noise-shifted
// weights into the current and next word rows. Inverts the direction flag.
void DiffuseRowBilevel(BYTE* out, int step = 1);
// The errors a diffused grey row leaves for the row below are kept in the
// next word row biased by this value, so that both signs carry down.
constexpr uint16_t kGreyErrorBias = 32768;
// Diffuses one grey row in its own place: the current word row takes the
// row's values x 257 plus the errors the row above left (next word row,
// biased), the next word row goes back to the bias, and DiffuseRowBilevel
// writes the row's 0 or 255 over its values.
void DiffuseGreyRowInPlace(BYTE* row, int step = 1);
// Index = lookup[5-5-5 cell of the triple].
void NearestRowToPalette(const BYTE* source, BYTE* destination, const BYTE* lookup, int sourceStep = 3,
                         int destinationStep = 1, bool maskBytes = false);
// Floyd-Steinberg to a palette, left to right, from the current byte row
// (`source`, packed triples) into the next byte row. Without a lookup table
// the index is the red value. An index beyond the colours counts as black.
// Inverts the direction flag.
void DiffuseRowToPalette(BYTE* source, BYTE* destination, const BYTE* lookup, const BYTE* colors,
                         int colorCount, int destinationStep = 1);
// Ordered 4 x 4 dither to a colour cube through a 256-entry level table
// (level in the high four bits, sixteenths in the low four).
void OrderedRowToCube(const BYTE* source, BYTE* destination, const BYTE* levelTable, uint32_t flags,
                      int sourceStep = 3, int destinationStep = 1, bool maskBytes = false);

// ---- Stages ---------------------------------------------------------------

class DitherStage {
public:
    DitherStage();
    virtual ~DitherStage();
    DitherStage(const DitherStage&) = delete;
    DitherStage& operator=(const DitherStage&) = delete;

    // Prepares for rows of `width` pixels; lookup and colours belong to the
    // target palette (none for 1-bit stages). 1 when ready to dither.
    virtual int Begin(int32_t width, const BYTE* lookup, const BYTE* colors, int colorCount);
    // Dithers `count` rows in place, each `rowBytes` after the previous; the
    // row counter is the image row of the first.
    virtual void ProcessRows(BYTE* row, int16_t width, int32_t rowBytes, int16_t rowCounter, int16_t count);
    // Releases what Begin made; any number of calls.
    virtual void End();
    // Palette stages: reads `count` rows of packed triples `rowStep` apart and
    // writes `width` indices per row, the first at `row`, then every
    // `indexRowStep`.
    virtual void ProcessRowsTo(BYTE* row, int16_t width, int32_t indexRowStep, int32_t rowStep,
                               int16_t rowCounter, int16_t count);

    // Stages alive in the program (lets tests see that none is left behind).
    static int LiveCount();
};

class OrderedBilevelStage : public DitherStage {
public:
    explicit OrderedBilevelStage(int16_t screenMode);
    int Begin(int32_t width, const BYTE* lookup, const BYTE* colors, int colorCount) override;
    void ProcessRows(BYTE* row, int16_t width, int32_t rowBytes, int16_t rowCounter, int16_t count) override;
    int16_t ScreenMode() const { return screenMode_; }

private:
    int16_t screenMode_;
};

class DiffusionBilevelStage : public DitherStage {
public:
    ~DiffusionBilevelStage() override;
    int Begin(int32_t width, const BYTE* lookup, const BYTE* colors, int colorCount) override;
    void ProcessRows(BYTE* row, int16_t width, int32_t rowBytes, int16_t rowCounter, int16_t count) override;
    void End() override;

private:
    HGLOBAL errorBlock_ = nullptr;
    uint16_t* errors_ = nullptr; // two rows of width + 2 words
    int32_t width_ = 0;
};

// Base of the palette stages: ProcessRows puts a row's indices at the start
// of its own triples.
class PaletteDitherStage : public DitherStage {
public:
    void ProcessRows(BYTE* row, int16_t width, int32_t rowBytes, int16_t rowCounter, int16_t count) override;
};

class NearestColorStage : public PaletteDitherStage {
public:
    // Not ready without a lookup table: it then writes nothing.
    int Begin(int32_t width, const BYTE* lookup, const BYTE* colors, int colorCount) override;
    void ProcessRowsTo(BYTE* row, int16_t width, int32_t indexRowStep, int32_t rowStep, int16_t rowCounter,
                       int16_t count) override;

private:
    const BYTE* lookup_ = nullptr;
};

class DiffusionColorStage : public PaletteDitherStage {
public:
    ~DiffusionColorStage() override;
    // Allocates the error rows whatever it is given, but is ready only with
    // a lookup table and colours.
    int Begin(int32_t width, const BYTE* lookup, const BYTE* colors, int colorCount) override;
    void ProcessRowsTo(BYTE* row, int16_t width, int32_t indexRowStep, int32_t rowStep, int16_t rowCounter,
                       int16_t count) override;
    void End() override;

private:
    HGLOBAL errorBlock_ = nullptr;
    BYTE* errors_ = nullptr; // two rows of width + 2 RGB cells
    int32_t width_ = 0;
    const BYTE* lookup_ = nullptr;
    const BYTE* colors_ = nullptr;
    int colorCount_ = 0;
};

class CubeDitherStage : public PaletteDitherStage {
public:
    int Begin(int32_t width, const BYTE* lookup, const BYTE* colors, int colorCount) override;
    void ProcessRowsTo(BYTE* row, int16_t width, int32_t indexRowStep, int32_t rowStep, int16_t rowCounter,
                       int16_t count) override;
    uint32_t Flags() const { return flags_; }
    const BYTE* LevelTable() const { return levels_; }

protected:
    CubeDitherStage(int divisor, uint32_t flags);

private:
    BYTE levels_[256];
    uint32_t flags_;
};

// Levels 0 .. 5 (entry i = i x 256 / 809), indices below 216.
class SixLevelCubeStage : public CubeDitherStage {
public:
    SixLevelCubeStage() : CubeDitherStage(809, kSixLevelCubeFlags) {}
};

// Levels 0 .. 4 (entry i = i x 256 / 1008), indices below 125.
class FiveLevelCubeStage : public CubeDitherStage {
public:
    FiveLevelCubeStage() : CubeDitherStage(1008, kFiveLevelCubeFlags) {}
};
